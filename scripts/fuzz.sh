#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/<name>.cpp) with clang and runs each one briefly.
#   scripts/fuzz.sh                    every target for FUZZ_SECONDS each (default 10)
#   scripts/fuzz.sh NAME [OPTIONS...]  one target, with libFuzzer's own options
# Seeds come from fuzz/corpus/<name>/; what a run adds goes to build/fuzz/corpus/<name>/, and an
# input that fails a target to build/fuzz/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/fuzz
mkdir -p "$build/artifacts"
# A unity build (as the asan and tsan presets): the project is compiled here a third time.
cmake -S fuzz -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
    -DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=16 >"$build/configure.log" 2>&1 \
    || { cat "$build/configure.log"; exit 1; }
cmake --build "$build" --target fuzz_all -j"${FUZZ_JOBS:-4}"

run() {
    local name="$1"
    shift
    local corpus=("$build/corpus/$name")
    mkdir -p "${corpus[0]}"
    [[ -d "fuzz/corpus/$name" ]] && corpus+=("fuzz/corpus/$name")
    "$build/fuzz_$name" -artifact_prefix="$build/artifacts/$name-" "$@" "${corpus[@]}"
}

if [[ $# -gt 0 ]]; then
    run "$@"
    exit 0
fi
for source in fuzz/*.cpp; do
    name="$(basename "$source" .cpp)"
    log="$build/$name.log"
    if ! run "$name" -max_total_time="${FUZZ_SECONDS:-10}" >"$log" 2>&1; then
        cat "$log"
        echo "fuzz: $name FAILED; the input is in $build/artifacts/"
        exit 1
    fi
    echo "fuzz: $name passed ($(grep -m1 '^Done' "$log" || tail -n 1 "$log"))"
done
