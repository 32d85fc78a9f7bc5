#!/usr/bin/env bash
# Builds the project and runs every test: the unit and integration tests (gcc build,
# warnings as errors), then, in a clang build with AddressSanitizer and
# UndefinedBehaviorSanitizer, each fuzz target for a bounded time and the tests
# labelled "sanitize". After each configure, check-deps.sh fails when the build uses a
# Debian package that scripts/deps/*.txt does not bring to a fresh machine.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALVENOR_WERROR=ON
bash scripts/check-deps.sh build
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs" -LE fuzz

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTALVENOR_FUZZ=ON -DTALVENOR_FUZZ_SECONDS="${TALVENOR_FUZZ_SECONDS:-30}"
bash scripts/check-deps.sh build-fuzz
cmake --build build-fuzz -j "$jobs" --target talvenor_fuzzers talvenor_sanitize_tests
ctest --test-dir build-fuzz --output-on-failure -j "$jobs" -L 'fuzz|sanitize'
