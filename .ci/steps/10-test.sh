#!/usr/bin/env bash
# The README's test command.
set -euo pipefail
cmake -S . -B build -DQBS_BUILD_TESTS=ON && cmake --build build -j && ctest --test-dir build --output-on-failure
