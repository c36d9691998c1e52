#!/bin/sh
# The one list of Debian packages that building, running and testing the system needs, and
# the step that installs whichever of them are missing. A package is here when the build finds
# it (cmake/KeldaPackages.cmake) or a test runs or reads it; what these bring along is not.
#
#   tools/packages.sh            install what is missing (apt-get; sudo when not root)
#   tools/packages.sh --list     print the list
set -eu

PACKAGES="
binutils
build-essential
ccache
clang
cmake
curl
ffmpeg
fonts-dejavu-core
fonts-noto-cjk
gdb
iproute2
libasound2-dev
libavcodec-dev
libavformat-dev
libavutil-dev
libboost-chrono-dev
libboost-dev
libboost-system-dev
libboost-thread-dev
libcairo2-dev
libcivetweb-dev
libcrypto++-dev
libcurl4-openssl-dev
libdw-dev
libczmq-dev
libgmock-dev
libgtest-dev
libjsoncpp-dev
liblnk-utils
libminizip-dev
libmtp-dev
libpango1.0-dev
libpng-dev
libsqlite3-dev
libssl-dev
libswresample-dev
libswscale-dev
libsystemd-dev
libtinyxml-dev
libumockdev-dev
libusb-1.0-0-dev
libx11-dev
libxcursor-dev
libxext-dev
libxfixes-dev
libxi-dev
libxml2-utils
libxrandr-dev
libxrender-dev
libxss-dev
libxtst-dev
libzmq3-dev
linux-libc-dev
ninja-build
openssl
pkg-config
python3
python3-cryptography
python3-cryptography-vectors
python3-zmq
rapidjson-dev
socat
systemd
umockdev
unzip
x11-utils
x11-xserver-utils
xclip
xcompmgr
xdg-utils
xdotool
xvfb
zip
zlib1g-dev
"

if [ "${1:-}" = "--list" ]; then
  printf '%s\n' $PACKAGES
  exit 0
fi

missing=""
for p in $PACKAGES; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing="$missing $p"
  fi
done
[ -z "$missing" ] && exit 0

echo "Installing:$missing"
if [ "$(id -u)" -eq 0 ]; then SUDO=""; else SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
# shellcheck disable=SC2086
$SUDO apt-get install -y -q --no-install-recommends $missing
