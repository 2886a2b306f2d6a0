#!/usr/bin/env bash
# Runs the processor over the 68000 test vectors and fails on every failed
# case that the known-deviations file does not list, on every listed case
# that no longer fails (so the list stays exact), on a case the runner
# explains by a rule the file does not list and on a listed rule that
# explains no case; and unless every vector file ran whole: one summary
# line per file of the folder, counting as many cases as the file's header
# holds. Without vectors it exits 77, which the test reports as skipped.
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
# Each file's header: magic, then the number of cases (little-endian).
short=""
files=0
for f in "$vectors"/*.bin; do
  files=$((files + 1))
  name=$(basename "$f")
  name=${name%.bin}
  name=${name%.json}
  cases=$(od -An -tu4 -j4 -N4 "$f" | tr -d ' ')
  ran=$(awk -v name="$name" '
    index($0, name ": ") == 1 && $0 ~ /: [0-9]+ passed, [0-9]+ failed, [0-9]+ skipped$/ {
      n = split(substr($0, length(name) + 3), w, " "); print w[1] + w[3] + w[5]; found = 1 }
    END { if (!found) print "none" }' "$out")
  [ "$ran" = "$cases" ] || short+="  $name: $ran of ${cases:-?} cases"$'\n'
done
runs=$(grep -cE '^[^ ].*: [0-9]+ passed, [0-9]+ failed, [0-9]+ skipped$' "$out")
if [ -n "$short" ] || [ "$runs" -ne "$files" ]; then
  echo "Not every vector file ran whole ($runs summaries for $files files):"
  printf '%s' "$short"
  exit 1
fi
# FAIL lines come before the summary line of their file.
actual=$(awk '
  /^  FAIL / { line = $0; sub(/^  FAIL /, "", line); sub(/: .*$/, "", line); pending[++n] = line; next }
  /: [0-9]+ passed, [0-9]+ failed, [0-9]+ skipped$/ {
    file = $0; sub(/: .*$/, "", file)
    for (i = 1; i <= n; i++) print file " | " pending[i]
    n = 0
  }' "$out" | sort)
listed=$(grep -v '^#' "$deviations" | grep -v '^$' | grep -v '^rule | ' | awk -F' [|] ' '{ print $1 " | " $2 }' | sort)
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
# RULE lines name the rules that explain a case, after a colon.
rules_used=$(sed -n 's/^  RULE [^:]*: //p' "$out" | tr ',' '\n' | sed 's/^ *//' | grep -v '^$' | sort -u)
rules_listed=$(grep '^rule | ' "$deviations" | awk -F' [|] ' '{ print $2 }' | sort -u)
unknown_rules=$(comm -23 <(echo "$rules_used") <(echo "$rules_listed") | grep -v '^$')
unused_rules=$(comm -13 <(echo "$rules_used") <(echo "$rules_listed") | grep -v '^$')
if [ -n "$unknown_rules" ]; then
  echo "Cases explained by rules that are not listed:"
  echo "$unknown_rules"
fi
if [ -n "$unused_rules" ]; then
  echo "Listed rules that explain no case (remove them from the list):"
  echo "$unused_rules"
fi
if [ -n "$unexpected" ] || [ -n "$stale" ] || [ -n "$unknown_rules" ] || [ -n "$unused_rules" ]; then exit 1; fi
# 1 means failed cases, all of them listed here; anything else is a fault.
if [ "$status" -ne 0 ] && { [ "$status" -ne 1 ] || [ -z "$actual$rules_used" ]; }; then
  echo "cpu-conformance failed (exit $status)"
  exit 1
fi
grep -E '^rule "' "$out"
echo "All failures are known deviations ($(echo "$actual" | grep -c .) cases) or follow the listed rules ($(grep -c '^  RULE ' "$out") cases)."
