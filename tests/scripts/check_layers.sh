#!/usr/bin/env bash
# scripts/check-layers passes on the tree, and fails on a copy of it in which a lower folder
# includes a header of a higher one, or a folder below the window includes a Qt Widgets header.
set -euo pipefail
source_dir=$1
bash "$source_dir/scripts/check-layers" >/dev/null

copy=$(mktemp -d)
trap 'rm -rf "$copy"' EXIT
mkdir -p "$copy/scripts"
cp "$source_dir/scripts/check-layers" "$copy/scripts/"
for folder in platform coders message smtp mapi mailing app cli; do
  cp -r "$source_dir/$folder" "$copy/"
done

expect_refused() {
  local file=$1 line=$2
  printf '%s\n' "$line" >"$copy/$file"
  if bash "$copy/scripts/check-layers" >/dev/null 2>&1; then
    echo "check-layers accepted $file: $line" >&2
    exit 1
  fi
  rm "$copy/$file"
}
expect_refused coders/WrongWay.h '#include "mailing/run/MailingRun.h"'
expect_refused mailing/job/WrongWay.cpp '#include "mailing/session/MailingSession.h"'
expect_refused mailing/run/WrongWay.h '#include <QPushButton>'
expect_refused cli/WrongWay.cpp '#include "platform/ui/CvUserInterface.h"'
echo "check-layers: refuses wrong-way includes"
