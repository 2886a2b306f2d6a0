#!/usr/bin/env bash
# Fails when a MIPS program or object holds an instruction the console's core
# (MIPS32 release 1, no floating-point unit) cannot run: one of release 2 or
# later, or one of the floating-point unit. The disassembly is made for the
# latest compatible release, so that later instructions show by name instead
# of as bare words.
#   check-release1.sh FILE...
#
# One release-2 instruction is allowed: "rdhwr v1,$29" reads the thread
# pointer, and Linux emulates exactly that form on release-1 cores (musl
# writes it as a bare word for that reason).
set -euo pipefail
objdump=${MIPS_OBJDUMP:-mipsel-linux-gnu-objdump}
status=0
for file in "$@"; do
  found=$("$objdump" -d -m mips:isa32r5 "$file" | awk -F'\t' '
    /^[0-9a-f]+ <.*>:$/ { function_name = $0; sub(/^[0-9a-f]+ </, "", function_name); sub(/>:$/, "", function_name); next }
    NF < 3 || $1 !~ /^ *[0-9a-f]+:$/ { next }
    {
      m = $3; ops = $4
      if (m == "rdhwr" && ops == "v1,$29") next
      later = m ~ /^(seb|seh|wsbh|ext|ins|rotr|rotrv|ror|rorv|di|ei|ehb|pause|synci|rdhwr|rdpgpr|wrpgpr|jr\.hb|jalr\.hb|eretnc|mfhc0|mthc0|lle|sce)$/
      fpu = m ~ /^(mfc1|mtc1|mfhc1|mthc1|cfc1|ctc1|lwc1|swc1|ldc1|sdc1|lwxc1|swxc1|ldxc1|sdxc1|luxc1|suxc1|prefx|bc1f|bc1t|bc1fl|bc1tl)$/ || m ~ /\.(s|d|w|l|ps)$/
      if (later || fpu) {
        print (later ? "release 2 or later: " : "floating-point unit: ") m " " ops " in " function_name
      }
    }')
  if [ -n "$found" ]; then
    echo "check-release1: $file holds instructions the console cannot run:" >&2
    echo "$found" | sort | uniq -c | sort -rn | head -20 >&2
    status=1
  fi
done
exit $status
