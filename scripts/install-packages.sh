#!/usr/bin/env bash
# Installs every Debian 12 package the project needs to build, test and run.
# Idempotent: asks for nothing (and needs no root) when all are there.
set -euo pipefail

packages=(
  build-essential cmake pkg-config git
  libgtest-dev libgmock-dev
  # The media libraries: the program loads them at run time; the -dev
  # packages give the headers its entry-point tables are typed from.
  libavcodec-dev libavformat-dev libavutil-dev libswscale-dev libswresample-dev
  libavcodec-extra
  # Qt 6: Core and Network for the application models and the command line,
  # Widgets and Svg (the program's pictures) for the desktop program; Xvfb
  # runs the program in its end-to-end test, which watches the X server for
  # its window through xcb; a font for the windows' texts wherever they are
  # drawn (offscreen in the tests too).
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev xvfb xauth libxcb1-dev fonts-dejavu-core
  # The certificate authorities the update check's HTTPS request is checked
  # against.
  ca-certificates
  # GStreamer's own encoders, muxers, demuxers and decoders: writers of test
  # inputs and an independent check of converted files.
  gstreamer1.0-tools gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  gstreamer1.0-plugins-bad gstreamer1.0-plugins-ugly mjpegtools
  # gst-discoverer-1.0, and the reference Theora/Vorbis encoder that writes
  # one of the foreign test clips.
  gstreamer1.0-plugins-base-apps libtheora-bin
  # clang's libFuzzer for the fuzzing targets.
  clang-14 libfuzzer-14-dev libclang-rt-14-dev
  # A decimal-comma locale, so the tests can show that option values read
  # the same whatever the user's locale.
  locales
  # The Debian package: its build, the checks of its desktop entry and
  # metadata, the manual pages rendered and the bash completion run by the
  # tests, and GNU parallel for the test of a batch spread over calls.
  debhelper dpkg-dev fakeroot lintian desktop-file-utils appstream man-db groff-base
  bash-completion parallel
)
test_locale=de_DE.UTF-8

have_test_locale() { locale -a 2>/dev/null | grep -qix 'de_DE.utf8'; }

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && have_test_locale && exit 0

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || {
    echo "Packages missing (${missing[*]}); run this script as root to install them." >&2
    exit 1
  }
  as_root=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
# Another installer holding the package lock is waited for, not failed on.
apt_wait=(-o DPkg::Lock::Timeout=900)
if [ ${#missing[@]} -gt 0 ]; then
  "${as_root[@]}" apt-get "${apt_wait[@]}" update
  "${as_root[@]}" apt-get "${apt_wait[@]}" install -y --no-install-recommends "${missing[@]}"
fi
if ! have_test_locale; then
  "${as_root[@]}" sed -i "s/^# *$test_locale UTF-8/$test_locale UTF-8/" /etc/locale.gen
  grep -q "^$test_locale UTF-8" /etc/locale.gen ||
    echo "$test_locale UTF-8" | "${as_root[@]}" tee -a /etc/locale.gen >/dev/null
  "${as_root[@]}" locale-gen
fi
