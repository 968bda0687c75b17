#!/usr/bin/env bash
# Checks the test kit for a real Windows: it unpacks to the files it should
# hold, and its run-tests.cmd, run under Wine (cmake/wine-run) with a filter
# of a few quick tests, starts every test program of the kit and writes one
# results file with the counts in front.
#
#   CheckSelftestKit.sh KIT.zip "FILE..." WORK PREFIX ARCH
#
# Exits 77 (skipped) where wine-run says this machine runs no 32-bit code.
set -euo pipefail
kit=$1 files=$2 work=$3 prefix=$4 arch=$5
run=$(dirname "$0")/../../cmake/wine-run

fail() { echo "selftest kit: $*" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work/unpacked"
(cd "$work/unpacked" && cmake -E tar xf "$kit") || fail "$kit does not unpack"
expected=$(printf '%s\n' $files | sort)
found=$(cd "$work/unpacked" && ls | sort)
[ "$found" = "$expected" ] || fail "the kit holds [$(echo $found)], not [$(echo $expected)]"
grep -q $'\r$' "$work/unpacked/run-tests.cmd" || fail "run-tests.cmd has no CR LF line ends"

with=()
for file in "$work"/unpacked/*; do
  [ "$(basename "$file")" = run-tests.cmd ] || with+=(--with "$file")
done
status=0
STAMPEL_SELFTEST_NO_PAUSE=1 "$run" --prefix "$prefix" --arch "$arch" "${with[@]}" \
  "$work/unpacked/run-tests.cmd" "" "SettingsPath.*:*Subclassing*" >"$work/output.txt" 2>&1 ||
  status=$?
cat "$work/output.txt"
[ "$status" != 77 ] || exit 77
[ "$status" = 0 ] || fail "run-tests.cmd ended with $status"

# The summary names its results file: a path of Wine's drive Z: is the
# file system's own.
results=$(sed -n 's/^Results: //p' "$work/output.txt" | tr -d '\r')
case $results in
  [Zz]:\\*) results=$(printf '%s' "${results:2}" | tr '\\' /) ;;
  *) fail "the results are not on Wine's drive Z: ($results)" ;;
esac
[ -f "$results" ] || fail "no results file at $results"
head -c 300 "$results"; echo
grep -q '^<?xml version="1.0" encoding="UTF-8"?>$' "$results" || fail "the results are no XML file"
summary=$(grep -o 'passed="[0-9]*" failed="[0-9]*" skipped="[0-9]*"' "$results") ||
  fail "the results have no counts"
[[ $summary =~ passed=\"([0-9]+)\"\ failed=\"0\" ]] && [ "${BASH_REMATCH[1]}" -gt 0 ] ||
  fail "the counts are not those of a run that passed: $summary"
for program in $files; do
  case $program in
    *_tests.exe)
      name=${program%.exe}
      grep -q "<program name=\"$name\"><testsuites " "$results" ||
        fail "$name left no report in the results" ;;
  esac
done
echo "selftest kit: $summary"
