#!/usr/bin/env bash
# A short fuzzing run; any finding fails the step.
set -euo pipefail
bash scripts/fuzz.sh 60
