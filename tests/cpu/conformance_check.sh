#!/usr/bin/env bash
# Runs the processor over the 68000 test vectors and fails on every failed
# case that the known-deviations file does not list, and on every listed
# case that no longer fails (so the list stays exact). Without vectors it
# exits 77, which the test reports as skipped.
#   conformance_check.sh CPU_CONFORMANCE DEVIATIONS_FILE
set -uo pipefail
runner=$1 deviations=$2
root=$(cd "$(dirname "$0")/../.." && pwd)
vectors=$("$root/scripts/get-cpu-vectors" --find)
case $? in
  0) ;;
  1)
    echo "Skipped: no 68000 test vectors here; scripts/get-cpu-vectors fetches them (or set POCKET92_CPU_VECTORS)."
    exit 77
    ;;
  *) exit 1 ;;
esac
echo "Vectors: $vectors"
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$runner" --verbose "$vectors"/*.bin >"$out"
status=$?
tail -n 1 "$out"
# FAIL lines come before the summary line of their file.
actual=$(awk '
  /^  FAIL / { line = $0; sub(/^  FAIL /, "", line); sub(/: .*$/, "", line); pending[++n] = line; next }
  /: [0-9]+ passed, [0-9]+ failed, [0-9]+ skipped$/ {
    file = $0; sub(/: .*$/, "", file)
    for (i = 1; i <= n; i++) print file " | " pending[i]
    n = 0
  }' "$out" | sort)
listed=$(grep -v '^#' "$deviations" | grep -v '^$' | awk -F' [|] ' '{ print $1 " | " $2 }' | sort)
unexpected=$(comm -23 <(echo "$actual") <(echo "$listed") | grep -v '^$')
stale=$(comm -13 <(echo "$actual") <(echo "$listed") | grep -v '^$')
if [ -n "$unexpected" ]; then
  echo "Failed cases that are not known deviations:"
  echo "$unexpected"
  grep -F -f <(echo "$unexpected" | sed 's/^[^|]*| //') "$out" | head -50
fi
if [ -n "$stale" ]; then
  echo "Known deviations that no longer fail (remove them from the list):"
  echo "$stale"
fi
if [ -n "$unexpected" ] || [ -n "$stale" ]; then exit 1; fi
if [ "$status" -ne 0 ] && [ -z "$actual" ]; then echo "cpu-conformance failed"; exit 1; fi
echo "All failures are known deviations ($(echo "$actual" | grep -c .) cases)."
