#!/usr/bin/env bash
# Installs the Debian package as a user installs it, uses what it installed
# and removes it again:
#   scripts/check-package.sh PACKAGE.deb TEST_UI_PROGRAM
# kvconvert from the PATH converts a clip written by GStreamer (and reports
# a broken file as failed without writing under /usr), the desktop entry and
# the AppStream metadata validate, the manual pages and the bash completion
# are in place, the installed desktop program shows its window under Xvfb
# and ends on SIGTERM (TEST_UI_PROGRAM is the project's test of that), and
# once the package is removed nothing of it is left under /usr. Needs root.
set -euo pipefail

deb=$(realpath "$1")
ui_test=$(realpath "$2")
package=kelvaro-video-converter
fail() {
  echo "check-package: $*" >&2
  exit 1
}

export DEBIAN_FRONTEND=noninteractive
apt_wait=(-o DPkg::Lock::Timeout=900)
if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
  apt-get "${apt_wait[@]}" remove -y --purge "$package" >/dev/null
fi
apt-get "${apt_wait[@]}" install -y --no-install-recommends "$deb"

# Everything runs as a user with a home of its own: the settings and logs
# the programs write go there, never under /usr.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
mkdir -p "$HOME"
cd "$work"

[ "$(command -v kvconvert)" = /usr/bin/kvconvert ] || fail "kvconvert is not /usr/bin/kvconvert"
[ "$(command -v kelvaro-video-converter)" = /usr/bin/kelvaro-video-converter ] ||
  fail "kelvaro-video-converter is not in /usr/bin"

gst-launch-1.0 -q videotestsrc num-buffers=50 \
  ! video/x-raw,format=I420,width=320,height=240,framerate=25/1 \
  ! theoraenc ! oggmux name=mux ! filesink location=clip.ogg \
  audiotestsrc num-buffers=86 ! audio/x-raw,rate=44100,channels=2 ! vorbisenc ! mux.
head -c 20000 /dev/urandom >broken.avi
status=0
kvconvert -j 1 clip.ogg broken.avi || status=$?
[ "$status" -eq 1 ] || fail "kvconvert with a broken file ended with $status, not 1"
report=$(gst-discoverer-1.0 "clip(new).mp4")
echo "$report" | grep -qE 'video #[0-9]+: H.264' || fail "clip(new).mp4 has no H.264 video: $report"
echo "$report" | grep -qE 'audio #[0-9]+: MPEG-4 AAC' || fail "clip(new).mp4 has no AAC audio: $report"
! echo "$report" | grep -q 'Missing plugins' || fail "GStreamer cannot decode clip(new).mp4: $report"
echo "$report" | grep -qE 'Duration: 0:00:0(1\.[89]|2\.[01])' ||
  fail "clip(new).mp4 does not last 2 seconds: $report"
[ ! -e "broken(new).mp4" ] || fail "the broken file left an output"

desktop-file-validate /usr/share/applications/$package.desktop
appstreamcli validate --no-net /usr/share/metainfo/com.kelvaro.videoconverter.metainfo.xml
[ -f /usr/share/icons/hicolor/scalable/apps/$package.svg ] || fail "the icon is missing"
for page in kvconvert $package; do
  man -w "$page" >/dev/null || fail "no manual page $page(1)"
done
[ -f /usr/share/bash-completion/completions/kvconvert ] || fail "the bash completion is missing"

KV_PROGRAM_UNDER_TEST=/usr/bin/$package xvfb-run -a "$ui_test"

# Nothing but the package's own files under /usr: the runs wrote nothing
# into the program folder, and removing the package takes every file.
installed=$(dpkg -L "$package" | sort)
found=$(find /usr/lib/$package | sort)
extra=$(comm -13 <(echo "$installed") <(echo "$found"))
[ -z "$extra" ] || fail "files the package does not hold: $extra"
apt-get "${apt_wait[@]}" remove -y --purge "$package"
left=$(while read -r path; do
  if [ -e "$path" ] && [ ! -d "$path" ]; then echo "$path"; fi
done <<<"$installed")
[ -z "$left" ] || fail "left after removal: $left"
[ ! -e /usr/lib/$package ] || fail "/usr/lib/$package is left after removal"
echo "check-package: installed, converted, shown, validated and removed without a trace"
