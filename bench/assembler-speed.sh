#!/usr/bin/env bash
# Assembler benchmark: programs of 5,000, 10,000 and 20,000 statements through
# `ombrixc asm` (log included) and through GNU as, in the same run.
# Prints the median wall time of each, their ratio, the growth from one size to
# the next and Ombrix's peak memory. Needs a build (scripts/build.sh), binutils
# and GNU time (/usr/bin/time, Debian package "time").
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

# Median of the wall seconds (and the largest peak RSS in KiB) of RUNS runs.
measure() {
    local out=$work/times
    : > "$out"
    for _ in $(seq "$runs"); do
        /usr/bin/time -a -o "$out" -f "%e %M" "$@" > /dev/null 2>&1 || true
    done
    sort -n "$out" | awk '{ t[NR] = $1; if ($2 > m) m = $2 } END { print t[int((NR + 1) / 2)], m }'
}

printf "%8s %10s %10s %8s %8s %10s\n" statements ombrix_s gnu_as_s ratio growth peak_MiB
previous=""
for n in 5000 10000 20000; do
    awk -v N=$n -v FLAVOR=ombrix -f bench/generate-program.awk > "$work/p$n.omb"
    awk -v N=$n -v FLAVOR=gas -f bench/generate-program.awk > "$work/p$n.s"
    read -r ours peak < <(cd "$work" && measure "$ombrixc" asm "p$n.omb")
    read -r theirs _ < <(cd "$work" && measure as --32 -o "p$n.o" "p$n.s")
    ratio=$(awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
    growth=$( [ -n "$previous" ] && awk -v a="$ours" -v b="$previous" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }' || echo "-")
    printf "%8d %10s %10s %8s %8s %10.1f\n" "$n" "$ours" "$theirs" "$ratio" "$growth" "$(awk -v k="$peak" 'BEGIN { print k / 1024 }')"
    previous=$ours
done
