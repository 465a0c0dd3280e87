#!/usr/bin/env bash
# scripts/format --check in a tree that is no git checkout (as an unpacked archive is) must fail
# and say why, not pass having checked nothing. $1 is the source folder.
set -uo pipefail
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/scripts"
cp "$1/scripts/format" "$tree/scripts/"
cp "$1/.clang-format" "$tree/"
printf 'int  main( ){return 0;}\n' >"$tree/unformatted.cpp"
output=$(GIT_CEILING_DIRECTORIES="$tree" bash "$tree/scripts/format" --check 2>&1 </dev/null)
status=$?
printf '%s\n' "$output"
[ "$status" -ne 0 ] || { echo "exit status 0 outside a git checkout"; exit 1; }
grep -q 'scripts/format: git cannot list the files' <<<"$output" || { echo "no reason given"; exit 1; }
