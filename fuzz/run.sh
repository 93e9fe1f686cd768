#!/usr/bin/env bash
# Runs the libFuzzer targets one after another, each for a given time, and
# reports per target the executions, the time and the findings.
#
#   fuzz/run.sh [-t SECONDS] [-T PER_INPUT_TIMEOUT] [-b BUILD_DIR] [TARGET...]
#
# Defaults: 600 seconds per target, 10 seconds per input, build dir build-fuzz,
# all targets. Each target grows its corpus in fuzz/corpus-run/TARGET (seeded
# from fuzz/corpus/TARGET); crash-, timeout-, oom- and leak- inputs and the
# fuzzer's log land in fuzz/findings/TARGET. Exit status 1 when anything was found.
set -u

FUZZ_DIR=$(cd "$(dirname "$0")" && pwd)
SOURCE_DIR=$(dirname "$FUZZ_DIR")
SECONDS_PER_TARGET=600
INPUT_TIMEOUT=10
BUILD_DIR=$SOURCE_DIR/build-fuzz
ALL_TARGETS=(fuzz_tree fuzz_file_tree fuzz_values fuzz_assemble fuzz_api_call fuzz_execute fuzz_differential)

usage() {
    sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//'
    exit 2
}

while getopts "t:T:b:h" option; do
    case $option in
    t) SECONDS_PER_TARGET=$OPTARG ;;
    T) INPUT_TIMEOUT=$OPTARG ;;
    b) BUILD_DIR=$(cd "$OPTARG" && pwd) ;;
    *) usage ;;
    esac
done
shift $((OPTIND - 1))
TARGETS=("$@")
[ ${#TARGETS[@]} -eq 0 ] && TARGETS=("${ALL_TARGETS[@]}")

count_findings() {
    find "$1" -maxdepth 1 -type f \( -name 'crash-*' -o -name 'timeout-*' -o -name 'oom-*' -o -name 'leak-*' \) |
        wc -l
}

# The number of executed inputs: the final statistics, else the fuzzer's last progress line.
executions_in() {
    local log=$1 count
    count=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    [ -z "$count" ] && count=$(grep -o '^#[0-9]*' "$log" | tail -1 | tr -d '#')
    echo "${count:-0}"
}

REPORT=()
FOUND_ANY=0
for target in "${TARGETS[@]}"; do
    binary=$BUILD_DIR/fuzz/$target
    if [ ! -x "$binary" ]; then
        echo "missing $binary: build it with cmake --build $BUILD_DIR --target $target" >&2
        REPORT+=("$(printf '%-16s %12s %8s %9s  %s' "$target" - - - 'not built')")
        FOUND_ANY=1
        continue
    fi
    corpus=$FUZZ_DIR/corpus-run/$target
    findings=$FUZZ_DIR/findings/$target
    mkdir -p "$corpus" "$findings"
    before=$(count_findings "$findings")
    # Drivers write scratch files (API descriptions, logs) into their working folder.
    work=$(mktemp -d)
    log=$findings/fuzz-$(date +%Y%m%d-%H%M%S).log
    echo "== $target for ${SECONDS_PER_TARGET}s (log $log)"
    start=$(date +%s)
    (cd "$work" && nice -n 10 "$binary" "$corpus" "$FUZZ_DIR/corpus/$target" \
        -max_total_time="$SECONDS_PER_TARGET" -timeout="$INPUT_TIMEOUT" -rss_limit_mb=2048 \
        -artifact_prefix="$findings/" -print_final_stats=1 >"$log" 2>&1)
    status=$?
    elapsed=$(($(date +%s) - start))
    rm -rf "$work"
    new=$(($(count_findings "$findings") - before))
    verdict=clean
    if [ "$new" -gt 0 ] || [ "$status" -ne 0 ]; then
        verdict="FINDING (exit $status), see $log"
        FOUND_ANY=1
    fi
    REPORT+=("$(printf '%-16s %12s %8s %9s  %s' "$target" "$(executions_in "$log")" "$elapsed" "$new" "$verdict")")
done

echo
printf '%-16s %12s %8s %9s  %s\n' target executions seconds findings result
printf '%s\n' "${REPORT[@]}"
exit $FOUND_ANY
