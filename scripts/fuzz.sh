#!/usr/bin/env bash
# Runs one fuzzing target for as long as asked:
#   scripts/fuzz.sh TARGET MINUTES [libFuzzer options...]
# TARGET is option_lines, input_probe, short_conversion, update_response or
# settings_file. Builds the targets with clang in build-fuzz/ first
# (FUZZ_BUILD_DIR to change it).
# New inputs go to build-fuzz/corpus/TARGET (the committed seeds in
# fuzz/corpus/TARGET are only read), crashes to build-fuzz/findings/.
# The run is niced: fuzzing takes whatever CPU is left over.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -lt 2 ]; then
  echo "Usage: scripts/fuzz.sh TARGET MINUTES [libFuzzer options...]" >&2
  exit 2
fi
target=$1
minutes=$2
shift 2
case "$target" in
option_lines | input_probe | short_conversion | update_response | settings_file) ;;
*)
  echo "Unknown target '$target' (option_lines, input_probe, short_conversion, update_response, settings_file)" >&2
  exit 2
  ;;
esac

root=$PWD
build=${FUZZ_BUILD_DIR:-build-fuzz}
CC=clang-14 CXX=clang++-14 cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKV_SANITIZE=address,undefined -DKV_FUZZ=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target "fuzz_$target" >/dev/null

# The targets work in a temporary folder of their own: every path they are
# given is absolute.
build=$(cd "$build" && pwd)
corpus="$build/corpus/$target"
findings="$build/findings"
mkdir -p "$corpus" "$findings"
dictionary=()
[ -f "fuzz/$target.dict" ] && dictionary=(-dict="$root/fuzz/$target.dict")
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/fuzz/lsan.supp}
exec nice -n 19 "$build/fuzz/fuzz_$target" -max_total_time=$((minutes * 60)) -timeout=30 \
  -rss_limit_mb=2560 -print_final_stats=1 -artifact_prefix="$findings/$target-" "${dictionary[@]}" "$@" \
  "$corpus" "$root/fuzz/corpus/$target"
