#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and UBSan and runs every test,
# then builds the test programs of threaded code with ThreadSanitizer and runs them, then fuzzes.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
cmake --preset asan
cmake --build --preset asan
./scripts/ctest-no-skips.sh asan
# ThreadSanitizer cannot share a build with ASan; its own build holds only the threaded tests.
cmake --preset tsan
cmake --build --preset tsan
./scripts/ctest-no-skips.sh tsan
./scripts/fuzz.sh
