#!/usr/bin/env bash
# Builds the Debian package of the program (build-package/vantorix_VERSION_ARCH.deb) from a release
# build without the tests. Its dependencies come from the libraries the program links.
# Install it with: sudo apt install ./build-package/vantorix_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh package
cpack --config build-package/CPackConfig.cmake -B build-package
ls build-package/vantorix_*.deb
