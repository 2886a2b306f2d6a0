#!/usr/bin/env bash
# Where the conformance tests find the 68000 vectors, in a checkout of our
# scripts made in a temporary folder with nothing beside it: the order of
# the places, the skip without any, the failure for a named folder without
# vectors, and scripts/get-cpu-vectors fetching from a repository made here.
#   vectors_lookup_test.sh CPU_CONFORMANCE DEVIATIONS_FILE
set -uo pipefail
runner=$1 deviations=$2
source_root=$(cd "$(dirname "$0")/../.." && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
checkout=$tmp/pocket92
mkdir -p "$checkout/scripts" "$checkout/tests/cpu"
cp "$source_root/scripts/get-cpu-vectors" "$checkout/scripts/"
cp "$source_root/tests/cpu/conformance_check.sh" "$checkout/tests/cpu/"
export XDG_CACHE_HOME=$tmp/cache
unset POCKET92_CPU_VECTORS
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# A place holds vectors when it has a *.bin file; the contents do not matter
# to the lookup.
make_place() { mkdir -p "$1" && echo x >"$1/ABCD.json.bin"; }
find_vectors() { "$checkout/scripts/get-cpu-vectors" --find; }

# Nothing anywhere: the conformance test reports skipped, with how to fetch.
out=$(bash "$checkout/tests/cpu/conformance_check.sh" "$runner" "$deviations")
status=$?
[ "$status" -eq 77 ] || fail "no vectors: exit $status, expected 77 (skipped)"
grep -q 'scripts/get-cpu-vectors' <<<"$out" || fail "no vectors: the message does not say how to get them: $out"

# A named folder without vectors fails instead of skipping.
mkdir -p "$tmp/empty"
POCKET92_CPU_VECTORS=$tmp/empty bash "$checkout/tests/cpu/conformance_check.sh" "$runner" "$deviations" >/dev/null 2>&1
status=$?
[ "$status" -ne 0 ] && [ "$status" -ne 77 ] || fail "empty POCKET92_CPU_VECTORS: exit $status, expected a failure"

# The order: the variable, then beside the checkout, then the cache.
make_place "$XDG_CACHE_HOME/pocket92/cpu-tests/v1"
[ "$(find_vectors)" = "$XDG_CACHE_HOME/pocket92/cpu-tests/v1" ] || fail "the cache is not found: $(find_vectors)"
make_place "$tmp/shared/cpu-tests/v1"
[ "$(find_vectors)" = "$tmp/shared/cpu-tests/v1" ] || fail "beside the checkout does not come before the cache: $(find_vectors)"
make_place "$tmp/named"
[ "$(POCKET92_CPU_VECTORS=$tmp/named find_vectors)" = "$tmp/named" ] || fail "POCKET92_CPU_VECTORS does not come first"
rm -rf "$tmp/shared" "$XDG_CACHE_HOME"

# The fetch: a shallow clone of which only v1 stays, compressed files
# unpacked; then the tests find it in the cache.
upstream=$tmp/upstream
mkdir -p "$upstream/v1" "$upstream/tools"
echo a >"$upstream/v1/ADD.b.json.bin"
echo b | gzip >"$upstream/v1/SUB.w.json.bin.gz"
echo c >"$upstream/tools/convert.py"
git -C "$upstream" init -q && git -C "$upstream" add . &&
  git -C "$upstream" -c user.name=t -c user.email=t@t commit -qm vectors || fail "cannot make the upstream repository"
if ! POCKET92_CPU_VECTORS_URL=file://$upstream "$checkout/scripts/get-cpu-vectors" >"$tmp/fetch.log" 2>&1; then
  fail "fetch from a reachable repository failed: $(cat "$tmp/fetch.log")"
fi
cached=$XDG_CACHE_HOME/pocket92/cpu-tests
[ "$(cat "$cached/v1/SUB.w.json.bin" 2>/dev/null)" = b ] || fail "the compressed file was not unpacked"
[ -f "$cached/v1/ADD.b.json.bin" ] || fail "a vector file is missing from the cache"
[ "$(ls "$cached")" = v1 ] || fail "the cache holds more than v1: $(ls "$cached")"
[ "$(find_vectors)" = "$cached/v1" ] || fail "the fetched vectors are not found: $(find_vectors)"

# An unreachable repository: a message and a failure, no v1 left behind.
rm -rf "$cached"
if POCKET92_CPU_VECTORS_URL=file://$tmp/nowhere "$checkout/scripts/get-cpu-vectors" >"$tmp/fetch.log" 2>&1; then
  fail "a fetch from nowhere succeeded"
fi
grep -q 'could not clone' "$tmp/fetch.log" || fail "no message for an unreachable repository: $(cat "$tmp/fetch.log")"
[ ! -e "$cached/v1" ] || fail "a failed fetch left $cached/v1"

[ "$failures" -eq 0 ] && echo "All lookup cases pass."
exit $((failures > 0))
