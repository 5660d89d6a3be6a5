#!/usr/bin/env bash
# Installs the Debian packages that building and testing Marl need.
# As root it installs what is missing; otherwise it prints the exact command.
set -euo pipefail

PACKAGES=(
  g++ cmake ninja-build pkg-config
  ruby3.1-dev ruby3.1
  libsdl2-dev libimgui-dev
  zlib1g-dev libpng-dev libjpeg62-turbo-dev
  libfreetype-dev libfontconfig-dev
  # Faces for the Windows font names games ask for: Liberation for Arial,
  # Times New Roman and Courier New (same metrics), DejaVu for Verdana and
  # its kind, WenQuanYi Zen Hei for the Chinese, Japanese and Korean names
  # (the default font name 黑体 among them).
  fontconfig fonts-liberation2 fonts-dejavu-core fonts-wqy-zenhei
  libvorbis-dev libsndfile1-dev libsamplerate0-dev libfluidsynth-dev fluid-soundfont-gm
  libgtest-dev libgmock-dev libbenchmark-dev libpixman-1-dev libsdl2-mixer-dev
  # The text benchmark's peer.
  libsdl2-ttf-dev
)
if [ "${1:-}" = "--test" ]; then
  PACKAGES+=(clang-14 libclang-rt-14-dev)
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}"
else
  echo "Missing packages. Run:"
  echo "  sudo apt-get install -y ${missing[*]}"
  exit 1
fi
