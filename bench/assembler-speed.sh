#!/usr/bin/env bash
# Assembler benchmark: programs of 5,000, 10,000 and 20,000 statements through
# `ombrixc asm` (log included), `ombrixc build` (assembly and link), GNU as and
# NASM, in the same run (ratios against GNU as).
# Prints the median wall time of each (GNU as timed over 20 calls in a row),
# the ratios to GNU as, the growth from one size to the next and Ombrix's peak memory. Needs a build (scripts/build.sh), binutils
# nasm and GNU time (/usr/bin/time, Debian package "time").
#   bash bench/assembler-speed.sh [RUNS]
#   OMBRIXC=build-other/ombrixc bash bench/assembler-speed.sh 3
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
ombrixc=${OMBRIXC:-$PWD/build/ombrixc} # another build: OMBRIXC=/path/to/ombrixc
[ -x "$ombrixc" ] || { echo "build/ombrixc fehlt: zuerst scripts/build.sh ausführen" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time fehlt (Debian-Paket time)" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp data/mnemos.tr "$work/"

# Median over RUNS runs of the wall seconds of one call; each run times REPEAT
# calls in a row, so that a call far shorter than the clock's step is measured.
measure() {
    local repeat=$1
    shift
    for _ in $(seq "$runs"); do
        local start end
        start=$(date +%s%N)
        for _ in $(seq "$repeat"); do "$@" > /dev/null 2>&1 || true; done
        end=$(date +%s%N)
        echo $(( (end - start) / repeat ))
    done | sort -n | awk '{ t[NR] = $1 } END { printf "%.3f\n", t[int((NR + 1) / 2)] / 1e9 }'
}

# Peak resident memory of one call, in KiB.
peak() {
    /usr/bin/time -f "%M" -o "$work/peak" "$@" > /dev/null 2>&1 || true
    cat "$work/peak"
}

printf "%8s %10s %10s %10s %8s %8s %8s %8s %10s\n" statements ombrix_s build_s gnu_as_s nasm_s ratio build_r growth peak_MiB
previous=""
for n in 5000 10000 20000; do
    awk -v N=$n -v FLAVOR=ombrix -f bench/generate-program.awk > "$work/p$n.omb"
    awk -v N=$n -v FLAVOR=gas -f bench/generate-program.awk > "$work/p$n.s"
    awk -v N=$n -v FLAVOR=nasm -f bench/generate-program.awk > "$work/p$n.asm"
    ours=$(cd "$work" && measure 1 "$ombrixc" asm "p$n.omb")
    built=$(cd "$work" && measure 1 "$ombrixc" build "p$n.omb")
    theirs=$(cd "$work" && measure 20 as --32 -o "p$n.o" "p$n.s")
    nasm=$(cd "$work" && measure 5 nasm -f elf32 -o "p$n.nasm.o" "p$n.asm")
    peak=$(cd "$work" && peak "$ombrixc" asm "p$n.omb")
    ratio=$(awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
    build_ratio=$(awk -v a="$built" -v b="$theirs" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
    growth=$( [ -n "$previous" ] && awk -v a="$ours" -v b="$previous" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }' || echo "-")
    printf "%8d %10s %10s %10s %8s %8s %8s %8s %10.1f\n" "$n" "$ours" "$built" "$theirs" "$nasm" "$ratio" "$build_ratio" "$growth" "$(awk -v k="$peak" 'BEGIN { print k / 1024 }')"
    previous=$ours
done
