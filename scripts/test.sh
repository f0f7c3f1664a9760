#!/usr/bin/env bash
# Installs what is missing, builds and runs every test, with a private PulseAudio daemon and
# D-Bus session:
#  1. the package test (the .deb built, installed, started and removed; installed on a clean
#     Debian root made with debootstrap, where a new user's meeting is recorded);
#  2. each libFuzzer target for a short run;
#  3. the benchmarks, once each, printing their figures;
#  4. the tests that cannot run under the sanitizers (the end-to-end road through the running
#     app, the diarization test set) on the normal build;
#  5. every other GoogleTest suite under AddressSanitizer + UBSan (an optimised build, so the
#     real-time speech tests behave as on the normal one).
# The normal build makes only the app, the benchmarks and the tests of step 4: the suites run
# once, under the sanitizers, which keeps the whole run within its time on a 2-core machine.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here"
jobs="$(nproc)"
fuzz_seconds="${LIRRA_FUZZ_SECONDS:-20}"

bash scripts/install-deps.sh
# The three build trees and the test clips need about 3 GB: a run that fails on a full disk
# says so here first.
disk_free() { echo "(free disk: $(df -h --output=avail "$here" | tail -n 1 | tr -d ' '))"; }
# Each step's header says when it began, so a run's time can be read by step.
stage() { echo "== $* [$((SECONDS / 60)) min $((SECONDS % 60)) s into the run]"; }
disk_free

stage "build (RelWithDebInfo: the app, the benchmarks, the tests that run without sanitizers)"
LIRRA_BUILD_TARGETS="lirra-notes lirra_benchmarks lirra_unsanitized_tests" bash scripts/build.sh build
stage "build (AddressSanitizer, optimised so the speech tests finish in time)"
LIRRA_BUILD_TYPE=RelWithDebInfo LIRRA_BUILD_TARGETS=lirra_sanitized_tests \
  bash scripts/build.sh build-asan -DLIRRA_SANITIZE=ON -DLIRRA_BUILD_BENCH=OFF
stage "build (fuzz targets)"
LIRRA_BUILD_TYPE=Debug LIRRA_BUILD_TARGETS=lirra_fuzzers bash scripts/build.sh build-fuzz -DLIRRA_FUZZ=ON

# Each fuzzer runs on one core: as many at a time as there are cores. One that finds a fault
# (exits other than 0) fails the run, with the end of its report.
stage "fuzz (${fuzz_seconds}s each, $jobs at a time)"
fuzzers=()
for f in build-fuzz/fuzz/fuzz_*; do
  [ -x "$f" ] && fuzzers+=("$f")
done
fuzz_failed=0
for ((first = 0; first < ${#fuzzers[@]}; first += jobs)); do
  batch=("${fuzzers[@]:first:jobs}")
  pids=()
  for f in "${batch[@]}"; do
    name="$(basename "$f")"
    corpus="build-fuzz/corpus/$name"
    mkdir -p "$corpus"
    seeds=""
    [ -d "fuzz/seeds/$name" ] && seeds="fuzz/seeds/$name"
    "$f" -max_total_time="$fuzz_seconds" -print_final_stats=1 "$corpus" $seeds >"build-fuzz/$name.log" 2>&1 &
    pids+=("$!")
  done
  for i in "${!batch[@]}"; do
    name="$(basename "${batch[i]}")"
    status=0
    wait "${pids[i]}" || status=$?
    echo "-- $name"
    if [ "$status" -eq 0 ]; then
      tail -n 3 "build-fuzz/$name.log"
    else
      tail -n 40 "build-fuzz/$name.log"
      echo "$name failed (status $status)"
      fuzz_failed=1
    fi
  done
done
[ "$fuzz_failed" -eq 0 ] || exit 1

stage "package (build, install, start, remove; the menu offer of an uninstalled copy; the folder copy's update; a clean Debian root)"
bash tests/package/package-test.sh build

stage "benchmarks"
for b in build/bench/bench_*; do
  [ -x "$b" ] || continue
  echo "-- $(basename "$b")"
  LIRRA_BENCH_QUICK=1 bash scripts/test-env.sh "$b"
done

# A test that fails is run once more before it counts as failed. That retry is only a safety net
# (no test may need it: timing tests measure what they claim, with limits a loaded 2-core machine
# meets), so every test that needed it is named at the end of the run.
retried="$(mktemp /tmp/lirra-retried-XXXXXX)"
trap 'rm -f "$retried"' EXIT
run_suites() {  # build dir, ctest arguments...
  local dir="$1" rc
  shift
  set +e
  bash scripts/test-env.sh ctest --test-dir "$dir" --output-on-failure -j "$jobs" --repeat until-pass:2 "$@" 2>&1 \
    | tee "$dir/ctest-run.log"
  rc=${PIPESTATUS[0]}
  set -e
  grep -E 'Test +#[0-9]+: .*\*\*\*' "$dir/ctest-run.log" | grep -vE '\*\*\*(Skipped|Not Run \(Disabled\))' | sed "s|^ *[0-9/]* *|$dir: |" >>"$retried" || true
  return "$rc"
}

stage "tests (no sanitizer: the end-to-end road, the diarization test set) $(disk_free)"
run_suites build -L no_asan

stage "tests (AddressSanitizer) $(disk_free)"
export ASAN_OPTIONS="detect_leaks=1:detect_stack_use_after_return=1"
export LSAN_OPTIONS="suppressions=$here/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
run_suites build-asan -LE no_asan

if [ -s "$retried" ]; then
  echo "== passed only on their retry (a fault to find, though the run passed):"
  cat "$retried"
else
  echo "== no test needed its retry"
fi
stage "done"
