#!/usr/bin/env bash
# The probe behind every 32-bit skip: each kind of loader gets the answer it
# must, so that only a kernel that refuses 32-bit code turns tests into
# skips, and every broken set-up fails.
#   Runs32BitProbeTest.sh PATH/TO/runs-32bit
set -uo pipefail
probe=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A loader that runs and prints its version.
printf '#!/bin/sh\necho "wine-8.0 (fake)"\n' >"$work/runs"
# One the kernel refuses: an ELF program for a machine number that no
# kernel knows (0x7fff), so execve fails with ENOEXEC as it does for an
# i386 program on a kernel built without 32-bit support.
cp /bin/true "$work/refused"
printf '\xff\x7f' | dd of="$work/refused" bs=1 seek=18 conv=notrunc status=none
# One that starts and fails, and one that may not be executed at all.
printf '#!/bin/sh\necho "broken install" >&2\nexit 1\n' >"$work/fails"
printf 'not a program\n' >"$work/not-executable"
chmod +x "$work/runs" "$work/refused" "$work/fails"

failures=0
# loader | STAMPEL_RUNS_32BIT | expected status | words the line must hold
while IFS='|' read -r loader forced expected words; do
  line=$(STAMPEL_RUNS_32BIT=$forced "$probe" "$work/$loader")
  status=$?
  lines=$(printf '%s\n' "$line" | wc -l)
  if [ "$status" != "$expected" ] || [[ $line != *"$words"* ]] || [ "$lines" -ne 1 ]; then
    echo "FAIL: loader '$loader', forced '$forced': status $status, line '$line';" \
         "expected status $expected and one line with '$words'"
    failures=$((failures + 1))
  fi
done <<'CASES'
runs||0|run (
refused||77|refuses to execute them
missing||1|is missing
fails||1|failed with exit status 1 (broken install)
not-executable||1|failed with exit status 126
missing|yes|0|forced by STAMPEL_RUNS_32BIT=yes
refused|yes|0|forced by STAMPEL_RUNS_32BIT=yes
runs|no|77|forced by STAMPEL_RUNS_32BIT=no
fails|no|77|32-bit tests are skipped
runs|maybe|1|may be yes, no or unset
CASES

if [ $failures -ne 0 ]; then
  echo "$failures case(s) failed"
  exit 1
fi
echo "every case gave its answer"
