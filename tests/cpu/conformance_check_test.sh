#!/usr/bin/env bash
# conformance_check.sh itself, with a stand-in runner over two vector files
# made here: it passes only a run in which every file ran whole, every
# failure is listed and every rule a case is explained by is listed and
# used, whatever the runner's exit code says.
set -uo pipefail
check=$(dirname "$0")/conformance_check.sh
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir "$tmp/v1"
header() { printf '\x71\x5d\x3f\x1a'"$1"'\x00\x00\x00'; }
header '\x03' >"$tmp/v1/ADD.b.json.bin"
header '\x02' >"$tmp/v1/NOP.json.bin"
printf '%s\n' 'rule | odd access completes | why' 'rule | six-byte frame | why' \
  'ADD.b | 001 ADD.b case | why' >"$tmp/deviations"
cat >"$tmp/runner" <<'RUNNER'
#!/usr/bin/env bash
printf '%b' "$FAKE_OUTPUT"
exit "$FAKE_STATUS"
RUNNER
chmod +x "$tmp/runner"

add_fail='  FAIL 001 ADD.b case: D0=1(want 2)\n'
add_whole='ADD.b: 2 passed, 1 failed, 0 skipped\n'
rules='  RULE 002 NOP case, with a comma: odd access completes, six-byte frame\n'
nop_whole="$rules"'NOP: 0 passed, 1 failed, 1 skipped\n'
cases=(
  # exit | output | what the check must say ("" to pass) | the run
  "1|$add_fail$add_whole$nop_whole||every file whole, the one failure listed"
  "1|$add_fail${add_whole}NOP: 1 passed, 0 failed, 0 skipped\n|NOP: 1 of 2 cases|a file cut short"
  "1|$add_fail$add_whole|NOP: none of 2 cases|a file that did not run"
  "139|$add_fail$add_whole$nop_whole|exit 139|the runner crashed after its summaries"
  "1|ADD.b: 3 passed, 0 failed, 0 skipped\n$nop_whole|no longer fail|a nonzero exit, the listed failure passing"
  "1|$add_fail$add_whole  FAIL 002 NOP case: PC\nNOP: 0 passed, 1 failed, 1 skipped\n|not known deviations|a failure that is not listed"
  "1|$add_fail$add_whole  RULE 002 NOP case: odd access completes, odd fetch runs\n  RULE 003 NOP case: six-byte frame\nNOP: 0 passed, 2 failed, 0 skipped\n|odd fetch runs|a case explained by a rule that is not listed"
  "1|$add_fail$add_whole  RULE 002 NOP case: odd access completes\nNOP: 0 passed, 1 failed, 1 skipped\n|six-byte frame|a listed rule that explains no case"
  "1|  RULE 001 ADD.b case: six-byte frame\nADD.b: 2 passed, 1 failed, 0 skipped\n$nop_whole|no longer fail|a listed case explained by a rule instead"
)
failures=0
for c in "${cases[@]}"; do
  IFS='|' read -r status output says what <<<"$c"
  FAKE_OUTPUT=$output FAKE_STATUS=$status POCKET92_CPU_VECTORS=$tmp/v1 \
    bash "$check" "$tmp/runner" "$tmp/deviations" >"$tmp/log" 2>&1
  result=$?
  if { [ -z "$says" ] && [ "$result" -ne 0 ]; } || { [ -n "$says" ] && { [ "$result" -eq 0 ] || ! grep -qF "$says" "$tmp/log"; }; }; then
    echo "FAIL: $what: exit $result, expected ${says:+a failure saying '$says'}${says:-success}"
    sed 's/^/    /' "$tmp/log"
    failures=$((failures + 1))
  fi
done
[ "$failures" -eq 0 ] && echo "All ${#cases[@]} cases as expected."
exit $((failures > 0))
