#!/usr/bin/env bash
# Configures and builds one preset (dev by default): scripts/build.sh [dev|asan|tsan|bench]
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-dev}"
"$(dirname "$0")/install-deps.sh"
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$(nproc)"
