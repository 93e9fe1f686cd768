#!/usr/bin/env bash
# Checks that the benchmark programs assemble to the same bytes as with GNU as:
# for each size, the instructions objdump lists for the .text of GNU as's
# object are set beside the code entries of `ombrixc asm --trees`, and every
# differing line is printed. Exit status 1 when any line differs.
#   bash bench/compare-with-gnu-as.sh [OMBRIXC] [SIZES...]
set -euo pipefail
cd "$(dirname "$0")/.."
ombrixc=${1:-$PWD/build/ombrixc}
shift || true
sizes=${*:-200 2000 20000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp data/mnemos.tr "$work/"
status=0
for n in $sizes; do
    awk -v N="$n" -v FLAVOR=ombrix -f bench/generate-program.awk > "$work/p.omb"
    awk -v N="$n" -v FLAVOR=gas -f bench/generate-program.awk > "$work/p.s"
    as --32 -o "$work/p.o" "$work/p.s"
    objdump -d -j .text --insn-width=16 -M intel "$work/p.o" |
        awk -F'\t' '/^ +[0-9a-f]+:/ { gsub(/ /, "", $2); print toupper($2) }' > "$work/gas.lst"
    # Code entries line:HEX, line:HEX[z:n], line:HEX[a:name] (the address field's
    # four bytes follow the statement; GNU as writes 0 there for a global name)
    # or line:HEX[a:name;p:n] (the field lies inside and holds the constant added).
    (cd "$work" && "$ombrixc" asm --trees p.omb) | sed -n 's/^CodeTree: //p' |
        awk '{ depth = 0; entry = ""
               for (i = 1; i <= length($0); i++) {
                   c = substr($0, i, 1)
                   if (c == ";" && depth == 0) { print entry; entry = ""; continue }
                   depth += (c == "[") - (c == "]"); entry = entry c
               }
               print entry }' |
        tail -n +2 | awk '{ sub(/^[^:]*:/, ""); field = ($0 ~ /\[a:/ && $0 !~ /;p:/) ? "00000000" : ""
                            sub(/\[.*/, ""); print $0 field }' > "$work/omb.lst"
    differing=$(paste "$work/gas.lst" "$work/omb.lst" | awk '$1 != $2' | wc -l)
    echo "$n statements: $(wc -l < "$work/gas.lst") instructions, $differing differing"
    if [ "$differing" -ne 0 ]; then
        paste "$work/gas.lst" "$work/omb.lst" | awk '$1 != $2' | head -5
        status=1
    fi
done
exit $status
