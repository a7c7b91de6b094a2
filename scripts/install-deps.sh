#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need. Quiet when they
# are all there already.
set -euo pipefail

packages=(
  g++ clang libclang-rt-14-dev cmake ninja-build pkg-config libicu-dev
  libgtest-dev libgmock-dev libbenchmark-dev qt6-base-dev fonts-noto-cjk
  fonts-nanum libxcb1-dev libxcb-ewmh-dev libxcb-icccm4-dev libxcb-keysyms1-dev
  libxcb-xkb-dev libxcb-composite0-dev libxcb-shm0-dev libxcb-randr0-dev
  libxcb-xinput-dev libxcb-xtest0-dev libxcb-damage0-dev libxcb-xfixes0-dev
  libxcb-res0-dev libxcb-sync-dev libx11-dev libx11-xcb-dev libxkbcommon-dev
  libxkbcommon-x11-dev libpixman-1-dev libpng-dev
  nlohmann-json3-dev xvfb x11-xkb-utils xkb-data openbox xterm xdotool x11-utils x11-xserver-utils
  wmctrl imagemagick trayer dbus-daemon dbus-bin i3-wm
  # The window managers configured through a settings service, their services and tools.
  xfwm4 xfconf metacity marco mate-settings-daemon-common mutter kwin-x11
  libkf5globalaccel-bin libkf5config-bin dconf-service dconf-gsettings-backend dconf-cli
  libglib2.0-bin gsettings-desktop-schemas
  # The window managers configured by their own files, each freed and given back in a test.
  fluxbox icewm jwm herbstluftwm awesome
  # The screen reader's bus and the tests' listener on it.
  at-spi2-core python3-pyatspi
  # The Wayland desktop: its protocols and a compositor to test on, its clients and tools.
  libwayland-dev libwayland-bin wayland-protocols sway foot grim wayland-utils
  # The settings window and the tray on a Wayland compositor; wtype types in the demonstration.
  qt6-wayland wtype
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
