#!/usr/bin/env bash
# From a fresh Debian 12 machine to all tests passing: installs the packages,
# configures and builds with AddressSanitizer and UndefinedBehaviorSanitizer,
# and runs every test through CTest. Any sanitizer report fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-packages.sh

build=${BUILD_DIR:-build-ci}
jobs=$(nproc)
started=$SECONDS
# The sanitizer builds keep line tables only: a report still names file and
# line, and the builds take a quarter less compiler time than with full
# debug information.
line_tables=(-DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG")
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${line_tables[@]}" -DKV_SANITIZE=address,undefined \
  -DBUILD_TESTING=ON
cmake --build "$build" -j "$jobs"
built=$SECONDS

export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1:halt_on_error=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
status=0
LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0 \
  ctest --test-dir "$build" --output-on-failure --no-tests=error -j "$jobs" --timeout 600 || status=$?
tested=$SECONDS
# Each fuzzing target runs briefly on its committed seeds, built with clang
# in a folder of its own: only the targets and what they link.
fuzz_build=${FUZZ_BUILD_DIR:-build-ci-fuzz}
CC=clang-14 CXX=clang++-14 cmake -S . -B "$fuzz_build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${line_tables[@]}" \
  -DKV_SANITIZE=address,undefined -DKV_FUZZ=ON -DBUILD_TESTING=ON
cmake --build "$fuzz_build" -j "$jobs" --target fuzz_option_lines fuzz_input_probe fuzz_short_conversion \
  fuzz_update_response fuzz_settings_file
ctest --test-dir "$fuzz_build" --output-on-failure --no-tests=error -j "$jobs" --timeout 300 \
  -R '^Fuzz\.' || status=$?
fuzzed=$SECONDS
# The threaded parts also run under ThreadSanitizer: the converter's runs
# (workers, stop, pause and resume, deleting tasks during a run, the library
# log hook, random stops, pauses and resumes over a batch), the session's own
# worker (start, pause gate, stop, destroy), a conversion's codec threads and
# encoder threads (pause, resume and stop among them) and the main window's
# model, whose events arrive on the workers.
tsan_build=${TSAN_BUILD_DIR:-build-ci-tsan}
cmake -S . -B "$tsan_build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${line_tables[@]}" -DKV_SANITIZE=thread \
  -DBUILD_TESTING=ON
cmake --build "$tsan_build" -j "$jobs" --target test_converter test_engine test_app
converter_suites=$("$tsan_build/tests/test_converter" --gtest_list_tests |
  grep -E '^[A-Za-z_][A-Za-z0-9_/]*\.( |$)' | cut -d. -f1 | paste -sd'|')
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tests/tsan.supp \
  ctest --test-dir "$tsan_build" --output-on-failure --no-tests=error -j "$jobs" --timeout 600 \
  -R "^($converter_suites|SessionRun|WorkerThread|EncoderThread|ThreadedTranscode|MainWindowFixture|AddingFiles|ThreadModes/TwoTaskRun)\\." ||
  status=$?

tsan_done=$SECONDS
# The Debian package, built as Debian builds it (from the committed files,
# in a folder of its own, since the package lands beside its source tree;
# the compiler cache is the one of the builds above), checked by lintian,
# then installed, used and removed by scripts/check-package.sh.
package_build=$PWD/${PACKAGE_BUILD_DIR:-build-ci-package}
rm -rf "$package_build"
mkdir -p "$package_build/source"
git ls-files -z | xargs -0 cp --parents -t "$package_build/source"
if command -v ccache >/dev/null; then
  CCACHE_DIR=$(ccache -k cache_dir)
  export CCACHE_DIR
fi
(cd "$package_build/source" &&
  DEB_BUILD_OPTIONS="parallel=$jobs nocheck" dpkg-buildpackage -us -uc -b) >"$package_build/build.log" 2>&1 ||
  { tail -50 "$package_build/build.log"; status=1; }
deb=$(find "$package_build" -maxdepth 1 -name 'kelvaro-video-converter_*.deb' | head -1)
if [ -n "$deb" ]; then
  lintian --fail-on error "$deb" || status=$?
  as_root=()
  [ "$(id -u)" -eq 0 ] || as_root=(sudo)
  "${as_root[@]}" scripts/check-package.sh "$deb" "$build/tests/test_ui_program" || status=$?
else
  echo "The package was not built" >&2
  status=1
fi

echo "On $jobs cores: build $((built - started)) s, tests $((tested - built)) s;" \
  "fuzzing build and runs $((fuzzed - tested)) s;" \
  "ThreadSanitizer build and tests $((tsan_done - fuzzed)) s;" \
  "package build, install, run and removal $((SECONDS - tsan_done)) s"
exit $status
