#!/usr/bin/env bash
# The console build's instruction check, on small objects whose verdict is
# known, then on the MIPS program itself.
#   release1_check_test.sh CHECK PROGRAM
set -euo pipefail
check=$1 program=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/pocket92-r1check.XXXXXX")
trap 'rm -rf "$work"' EXIT

# verdict  assembler flags  instructions
cases=(
  "pass|-march=mips32 -msoft-float|addu \$2,\$4,\$5; mul \$2,\$4,\$5; clz \$2,\$4; movn \$2,\$4,\$5; ll \$2,0(\$4); sc \$2,0(\$4)"
  "pass|-march=mips32r2 -msoft-float|rdhwr \$3,\$29"
  "fail|-march=mips32r2 -msoft-float|rdhwr \$2,\$29"
  "fail|-march=mips32r2 -msoft-float|seb \$2,\$4"
  "fail|-march=mips32r2 -msoft-float|seh \$2,\$4"
  "fail|-march=mips32r2 -msoft-float|wsbh \$2,\$4"
  "fail|-march=mips32r2 -msoft-float|ext \$2,\$4,3,5"
  "fail|-march=mips32r2 -msoft-float|ins \$2,\$4,3,5"
  "fail|-march=mips32r2 -msoft-float|rotr \$2,\$4,7"
  "fail|-march=mips32r2 -msoft-float|rotrv \$2,\$4,\$5"
  "fail|-march=mips32r2 -msoft-float|di"
  "fail|-march=mips32 -mhard-float|add.d \$f0,\$f2,\$f4"
  "fail|-march=mips32 -mhard-float|lwc1 \$f0,0(\$4)"
  "fail|-march=mips32 -mhard-float|mtc1 \$2,\$f0"
)
failures=0
n=0
for c in "${cases[@]}"; do
  IFS='|' read -r verdict flags code <<<"$c"
  n=$((n + 1))
  printf '.text\n.set noreorder\nf%d:\n%s\n' "$n" "${code//; /$'\n'}" > "$work/case$n.s"
  # shellcheck disable=SC2086
  mipsel-linux-gnu-gcc $flags -c "$work/case$n.s" -o "$work/case$n.o"
  if "$check" "$work/case$n.o" 2>"$work/case$n.err"; then got=pass; else got=fail; fi
  if [ "$got" != "$verdict" ]; then
    echo "release1_check: expected $verdict, got $got for: $code ($flags)" >&2
    cat "$work/case$n.err" >&2
    failures=$((failures + 1))
  fi
done

if ! "$check" "$program"; then
  echo "release1_check: the MIPS program holds instructions the console cannot run" >&2
  failures=$((failures + 1))
fi
[ "$failures" -eq 0 ] && echo "release1_check: $n cases and the program as expected"
[ "$failures" -eq 0 ]
