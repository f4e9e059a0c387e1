#!/usr/bin/env bash
# The whole test suite again, built with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
source scripts/lib/apt.sh
ensure_packages cmake g++ ninja-build libgtest-dev libxxhash-dev python3
cmake --preset asan
cmake --build --preset asan -j4
ctest --preset asan
