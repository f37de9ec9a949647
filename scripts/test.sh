#!/usr/bin/env bash
# Builds the test configuration (AddressSanitizer + UBSan, -Wall -Wextra) into
# build-test/, runs the whole suite through ctest, then the concurrency tests
# again under ThreadSanitizer (build-tsan/, only those tests), then runs each
# fuzz target briefly (FUZZ_SECONDS, default 10).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFP_SANITIZE=ON -DFP_BUILD_TESTS=ON
cmake --build build-test
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --test-dir build-test --output-on-failure -j "$(nproc)"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFP_SANITIZE=thread -DFP_BUILD_TESTS=ON
cmake --build build-tsan --target concurrency_tests
TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1} \
  ctest --test-dir build-tsan -L concurrency --output-on-failure
bash scripts/fuzz.sh "${FUZZ_SECONDS:-10}"
