#!/usr/bin/env bash
# Every program given answers --help and -h with its usage on standard output and exit
# status 0, and makes nothing on the way (no folder named "--help").
# Usage: help_test.sh PROGRAM...
set -u
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
passed=0
failed=0
for program in "$@"; do
  for flag in --help -h; do
    name="$(basename "$program") $flag"
    out=$(env -u DISPLAY -u WAYLAND_DISPLAY timeout 20 "$program" "$flag" 2>/dev/null </dev/null)
    status=$?
    if [ "$status" -ne 0 ]; then
      echo "FAIL $name: exit status $status"; failed=$((failed + 1))
    elif ! grep -q '^usage: ' <<<"$out"; then
      echo "FAIL $name: no usage line on standard output"; failed=$((failed + 1))
    elif [ -n "$(ls -A)" ]; then
      echo "FAIL $name: left $(ls -A | tr '\n' ' ')"; failed=$((failed + 1)); rm -rf -- ./* ./.[!.]*
    else
      passed=$((passed + 1))
    fi
  done
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
