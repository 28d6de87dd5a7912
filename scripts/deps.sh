#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need, and
# only those that are missing. xfonts-base holds the X core fonts that SDL's
# message box draws its text with; without them a box cannot be shown and
# its text goes to the error stream instead.
set -eu
packages=(
  cmake make g++ clang libclang-rt-14-dev pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev libgl-dev libegl-dev libgl1-mesa-dri libegl-mesa0 libglx-mesa0
  libx11-dev libxtst-dev libxdamage-dev
  xvfb xauth x11-utils xdotool imagemagick
  xfonts-base
)
missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
