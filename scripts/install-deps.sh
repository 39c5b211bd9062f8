#!/usr/bin/env bash
# Installs every Debian 12 package the project builds, runs and tests with.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config git ccache
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libgl-dev fonts-dejavu-core
  libavcodec-dev libavformat-dev libavutil-dev libswscale-dev libswresample-dev libavfilter-dev
  libcurl4-openssl-dev libssl-dev libcpp-httplib-dev openssl
  libasound2-dev
  libgtest-dev libgmock-dev
  ffmpeg curl xvfb xauth dbus xdotool xclip x11-apps netpbm tesseract-ocr tesseract-ocr-eng
  at-spi2-core python3-pyatspi
  qt6-svg-dev dpkg-dev desktop-file-utils appstream
  clang-14 libclang-rt-14-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
