#!/usr/bin/env bash
# Runs the freedesktop validator of a desktop entry or an AppStream metainfo file. Any remark
# fails, warnings and hints included. Exit code 77 means "skipped" (validator missing).
# Usage: validate_metadata.sh desktop|metainfo <file>
set -u
kind="${1:?desktop or metainfo}"
file="${2:?file}"
case "$kind" in
  desktop) command=(desktop-file-validate "$file") ;;
  metainfo) command=(appstreamcli validate --no-net "$file") ;;
  *) echo "FAIL: unknown kind $kind"; exit 1 ;;
esac
command -v "${command[0]}" > /dev/null || { echo "SKIP: ${command[0]} missing"; exit 77; }
output=$("${command[@]}" 2>&1)
rc=$?
echo "$output"
[ $rc -eq 0 ] || { echo "FAIL: ${command[*]} ended with $rc"; exit 1; }
# appstreamcli ends with a verdict line and lists pedantic notes only with --pedantic.
remarks=$(grep -Ev '^(✔ Validation was successful.*)?$' <<< "$output")
[ -z "$remarks" ] || { echo "FAIL: the validator has remarks"; exit 1; }
echo "PASS: $file"
