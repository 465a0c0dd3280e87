#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what a desktop needs with the tools of
# the desktop-file-utils and AppStream packages: the desktop entry, the metadata, the icon sizes
# and the manual page. Usage: check_install.sh BUILD_DIR APP_ID
set -euo pipefail
build="$1"
id="$2"
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
for file in bin/corvelle bin/corvelle-deliver share/applications/"$id".desktop \
            share/metainfo/"$id".metainfo.xml share/icons/hicolor/scalable/apps/"$id".svg \
            share/icons/hicolor/48x48/apps/"$id".png share/man/man1/corvelle-deliver.1; do
  [ -f "$prefix/$file" ] || { echo "missing: $file"; exit 1; }
done
desktop-file-validate "$prefix/share/applications/$id.desktop"
appstreamcli validate --no-net --pedantic "$prefix/share/metainfo/$id.metainfo.xml"
# The manual page formats without warnings.
LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$prefix/share/man/man1/corvelle-deliver.1" 2>&1 >/dev/null \
  | { ! grep . ; }
echo "install tree valid"
