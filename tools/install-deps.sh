#!/usr/bin/env bash
# Installs the Debian packages the build needs, only those that are missing.
#   tools/install-deps.sh           what building needs
#   tools/install-deps.sh window    also a virtual display with a window
#                                   manager, for the tests that open the
#                                   editor in a real window (make test)
#   tools/install-deps.sh clang     also clang, for make test-clang
#   tools/install-deps.sh fuzz      also the compiler the fuzz targets need
set -euo pipefail

pkgs=(
  juce-modules-source
  g++ make cmake pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libcurl4-openssl-dev libfreetype-dev libfontconfig1-dev libasound2-dev
  libx11-dev libxext-dev libxtst-dev libxrandr-dev libxinerama-dev libxcursor-dev libxrender-dev
  libpng-dev libjpeg-dev zlib1g-dev
  libexpat1-dev nlohmann-json3-dev
  ccache python3 python3-mido
)

for group in "$@"; do
  case "$group" in
    window) pkgs+=(xvfb xauth openbox) ;;
    clang) pkgs+=(clang) ;;
    fuzz) pkgs+=(clang libclang-rt-dev llvm) ;;
    *) echo "install-deps: unknown group $group" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${pkgs[@]}"; do
  if ! dpkg -s "$p" >/dev/null 2>&1 \
     || ! dpkg -s "$p" 2>/dev/null | grep -q '^Status: install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
"${sudo_cmd[@]}" apt-get update
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
