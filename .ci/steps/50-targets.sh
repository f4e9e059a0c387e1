#!/usr/bin/env bash
# The library built and tested on 32- and 64-bit ARM, 32-bit x86 Linux, 64- and 32-bit Windows and
# WebAssembly (under node), and the same reports on each of them as on the native build: the
# README's build of 10-test.sh, which is the native reference here instead of a build of its own.
set -euo pipefail
QBS_NATIVE_BUILD=build bash scripts/test-targets
