#!/usr/bin/env bash
# Builds the program and runs the whole test suite: scripts/test.sh [dev|asan|tsan]
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-dev}"
scripts/build.sh "$preset"
export QT_QPA_PLATFORM=offscreen
dir=build; [ "$preset" = dev ] || dir="build-$preset"
ctest --test-dir "$dir" --output-on-failure -j "$(nproc)" ${CTEST_ARGS:-}
