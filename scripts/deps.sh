#!/usr/bin/env bash
# Installs, on Debian or Ubuntu, whatever the build and the tests need that is missing.
set -euo pipefail

packages=(
  cmake make g++ pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libcli11-dev nlohmann-json3-dev libssl-dev
  fonts-liberation2
  clang-19 libclang-rt-19-dev clang-format-19
  dpkg-dev desktop-file-utils appstream
)
# clang-format-19 checks that every source file has the one look .clang-format gives.
# libssl-dev gives OpenSSL's libcrypto, whose SHA-256 the history's hashes use.
# fonts-liberation2 gives the Liberation Sans faces the editor carries in its resources.
# clang-19 is the second compiler the tests build with (the first whose concepts let
# libstdc++ 12 offer std::expected); its runtime library holds libFuzzer for the fuzz targets. dpkg-dev gives the package its dependencies; the desktop
# and AppStream validators check the installed metadata.
# The screenshot script also needs a virtual display and ImageMagick.
if [ "${SATCHELRY_SCREENSHOT_DEPS:-0}" = 1 ]; then
  packages+=(xvfb xauth imagemagick)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
