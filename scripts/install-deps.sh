#!/usr/bin/env bash
# Installs every Debian package the app, its tests and its benchmarks need.
# Idempotent: packages already present are skipped by apt-get.
set -euo pipefail

PACKAGES=(
  # toolchain
  clang cmake ninja-build pkg-config git libclang-rt-14-dev
  # the linker of the sanitizer and fuzz trees (a few times faster than ld.bfd on their many test programs)
  lld
  # Qt 6 + QCoro
  qt6-base-dev qt6-declarative-dev qt6-svg-dev qcoro-qt6-dev libqt6svg6
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-templates
  qml6-module-qtquick-layouts qml6-module-qtquick-window qml6-module-qtqml-workerscript
  qml6-module-qt-labs-platform qml6-module-qtquick-dialogs
  # the running copy brings its window to the front for the desktop's launch (X11)
  libxcb1-dev
  fonts-dejavu-core fonts-jetbrains-mono
  # storage, crypto, maths
  libsqlite3-dev libsimdjson-dev libsodium-dev libopenblas-dev libarchive-dev
  # dates and text (relative dates, month-day patterns)
  libicu-dev
  # audio and speech
  libpulse-dev pulseaudio pulseaudio-utils
  libavformat-dev libavcodec-dev libavutil-dev libswresample-dev ffmpeg
  libpocketsphinx-dev pocketsphinx-en-us espeak-ng sox
  # calendars
  libecal2.0-dev evolution-data-server dbus dbus-x11
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev python3
  # Whisper's chunk path is run on emulated older processors (qemu-x86_64 -cpu Haswell)
  qemu-user
  xvfb xauth imagemagick xdotool trayer x11-utils
  # window placement is tested under a real window manager
  openbox
  # the app natively on Wayland: a headless sway (keys through wtype's virtual keyboard) and a
  # headless weston without an input seat, with Qt's Wayland plugin
  sway wtype weston qt6-wayland
  # the end-to-end road reads the running app through its accessibility tree
  at-spi2-core python3-pyatspi gir1.2-ecal-2.0 gir1.2-edataserver-1.2
  # packaging and its checks (debootstrap: the package on a clean Debian root)
  dpkg-dev desktop-file-utils appstream libglib2.0-bin lintian debootstrap
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
