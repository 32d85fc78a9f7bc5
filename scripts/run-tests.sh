#!/usr/bin/env bash
# Builds the project and runs every test: the unit and integration tests (gcc build,
# warnings as errors), then, in a clang build with AddressSanitizer and
# UndefinedBehaviorSanitizer, each fuzz target for a bounded time and the tests
# labelled "sanitize".
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALVENOR_WERROR=ON
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs" -LE fuzz

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTALVENOR_FUZZ=ON -DTALVENOR_FUZZ_SECONDS="${TALVENOR_FUZZ_SECONDS:-30}"
cmake --build build-fuzz -j "$jobs" --target talvenor_fuzzers talvenor_sanitize_tests
ctest --test-dir build-fuzz --output-on-failure -j "$jobs" -L 'fuzz|sanitize'
