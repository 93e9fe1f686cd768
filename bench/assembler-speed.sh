#!/usr/bin/env bash
# Assembler benchmark against GNU as writing a listing (`as --32 -al=FILE`),
# the nearest peer of an assembler that writes a log, on the same generated
# programs (labels, jumps both ways, data symbols, indexed memory operands).
# For each size it prints, measured in the same run: the CPU seconds (user +
# system, median of RUNS calls, the three programs called in turn) of `ombrixc asm` (log included), `ombrixc
# build` (assembly and link) and GNU as with its listing, the ratios of both
# to GNU as, the growth of `asm` per doubling of the program from the size
# before, and the peak memory of `asm` and of GNU as. Needs a build, binutils
# and a C++ compiler for bench/cpu-time.cpp, which reads each call's CPU time
# to the microsecond (20,000 statements take about a tenth of a second).
#   bash bench/assembler-speed.sh [RUNS] [SIZES...]
#   OMBRIXC=build-other/ombrixc bash bench/assembler-speed.sh 3 20000 100000
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-3}
shift || true
sizes=${*:-20000 40000 100000 200000}
ombrixc=${OMBRIXC:-$PWD/build/ombrixc} # another build: OMBRIXC=/path/to/ombrixc
[ -x "$ombrixc" ] || { echo "build/ombrixc fehlt: zuerst scripts/build.sh ausführen" >&2; exit 2; }
ombrixc=$(realpath "$ombrixc") # the calls run in a folder of their own
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp data/mnemos.tr "$work/"
c++ -O2 -o "$work/cpu-time" bench/cpu-time.cpp

# CPU seconds (user + system) and peak KiB of one call, as "seconds kib".
one_call() {
    (cd "$work" && "$work/cpu-time" "$@")
}

# The median CPU seconds of the calls recorded in a file, and the largest peak KiB among them.
median() {
    sort -n "$1" | awk '{ t[NR] = $1; if ($2 > m) m = $2 } END { printf "%.4f %d\n", t[int((NR + 1) / 2)], m }'
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }

printf "%10s %9s %9s %9s %8s %8s %8s %9s %9s\n" \
    statements asm_s build_s as_al_s asm/as build/as growth asm_MiB as_MiB
previous_n=""
previous_t=""
worst_ratio=0
worst_growth=0
memory_ok=yes
for n in $sizes; do
    awk -v N="$n" -v FLAVOR=ombrix -f bench/generate-program.awk > "$work/p$n.omb"
    awk -v N="$n" -v FLAVOR=gas -f bench/generate-program.awk > "$work/p$n.s"
    # Each run calls the three in turn: a change in the machine's load falls on all of them alike.
    for _ in $(seq "$runs"); do
        one_call "$ombrixc" asm "p$n.omb" >> "$work/asm"
        one_call "$ombrixc" build "p$n.omb" >> "$work/build"
        one_call as --32 -al="p$n.lst" -o "p$n.o" "p$n.s" >> "$work/as"
    done
    read -r ours ours_kib < <(median "$work/asm")
    read -r built _ < <(median "$work/build")
    read -r theirs theirs_kib < <(median "$work/as")
    asm_ratio=$(ratio "$ours" "$theirs")
    build_ratio=$(ratio "$built" "$theirs")
    growth="-"
    if [ -n "$previous_n" ]; then
        growth=$(awk -v t="$ours" -v pt="$previous_t" -v n="$n" -v pn="$previous_n" \
            'BEGIN { printf "%.2f", (pt > 0 ? exp(log(t / pt) * log(2) / log(n / pn)) : 0) }')
        worst_growth=$(awk -v a="$growth" -v b="$worst_growth" 'BEGIN { print (a > b ? a : b) }')
    fi
    worst_ratio=$(awk -v a="$asm_ratio" -v b="$worst_ratio" 'BEGIN { print (a > b ? a : b) }')
    [ "$ours_kib" -le "$theirs_kib" ] || memory_ok=no
    printf "%10d %9s %9s %9s %8s %8s %8s %9.1f %9.1f\n" "$n" "$ours" "$built" "$theirs" "$asm_ratio" \
        "$build_ratio" "$growth" "$(ratio "$ours_kib" 1024)" "$(ratio "$theirs_kib" 1024)"
    previous_n=$n
    previous_t=$ours
    rm -f "$work/p$n".* "$work/asm" "$work/build" "$work/as"
done
echo "goals: asm/as at most 1.20 (here at most $worst_ratio), growth per doubling at most 2.10" \
     "(here at most $worst_growth), peak memory at most GNU as's (here: $memory_ok)"
