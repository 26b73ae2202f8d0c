#!/usr/bin/env bash
# Runs libFuzzer targets one after another, each for SECONDS, and prints per target
# the executions, the coverage reached and the findings.
#   scripts/fuzz.sh BUILD-DIR SECONDS [NAME...]     (make fuzz FUZZ_SECONDS=N)
# Each target starts from its corpus in fuzz/corpus/<name> (read only) and keeps what
# it finds new in BUILD-DIR/fuzz-work/<name>/corpus. A crash, leak, timeout or
# out-of-memory input is written to BUILD-DIR/fuzz-work/<name>/findings/ and stops
# that target; the script exits 1 when any target found something. FUZZ_ARGS adds
# libFuzzer options to every run (e.g. FUZZ_ARGS=-max_len=4096).
set -uo pipefail

build=${1:?usage: scripts/fuzz.sh BUILD-DIR SECONDS [NAME...]}
seconds=${2:?usage: scripts/fuzz.sh BUILD-DIR SECONDS [NAME...]}
shift 2
root=$(cd "$(dirname "$0")/.." && pwd)

names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for exe in "$build"/fuzz/fuzz_*; do
    [ -x "$exe" ] && names+=("$(basename "$exe" | sed 's/^fuzz_//')")
  done
fi
if [ ${#names[@]} -eq 0 ]; then
  echo "fuzz: no fuzz targets in $build/fuzz (build them with make fuzz)" >&2
  exit 2
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/tests/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# The targets load documents; none opens a window or plays sound.
export SDL_AUDIODRIVER=dummy

summary=()
failed=0
for name in "${names[@]}"; do
  exe="$build/fuzz/fuzz_$name"
  if [ ! -x "$exe" ]; then
    echo "fuzz: $exe: no such target" >&2
    failed=1
    continue
  fi
  work="$build/fuzz-work/$name"
  mkdir -p "$work/corpus" "$work/findings"
  seeds="$root/fuzz/corpus/$name"
  [ -d "$seeds" ] || seeds=""
  log="$work/last-run.log"
  echo "== fuzz_$name: $seconds s"
  # -timeout: one input taking more than 10 s is a hang; -rss_limit_mb: a count that
  # makes a reader allocate gigabytes is a finding, not a slow run.
  "$exe" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$work/findings/" ${FUZZ_ARGS:-} "$work/corpus" $seeds >"$log" 2>&1
  status=$?
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | tail -1 | grep -o '[0-9]*$')
  cov=$(grep -o 'cov: [0-9]* ft: [0-9]*' "$log" | tail -1)
  corpus=$(find "$work/corpus" -type f | wc -l)
  artifacts=$(grep -o "Test unit written to [^ ]*" "$log" | sed 's/Test unit written to //' | tr '\n' ' ')
  if [ $status -ne 0 ] || [ -n "$artifacts" ]; then
    failed=1
    grep -E 'ERROR:|SUMMARY:|runtime error:|ALARM|out-of-memory|#[0-9]+ 0x' "$log" | head -20
    line="fuzz_$name: ${execs:-?} executions, ${cov:-no coverage line}, corpus $corpus, FINDING (exit $status): ${artifacts:-see $log}"
  else
    line="fuzz_$name: ${execs:-?} executions, ${cov:-no coverage line}, corpus $corpus, no findings"
  fi
  echo "$line"
  summary+=("$line")

done

echo
echo "== fuzz summary ($seconds s per target; logs in $build/fuzz-work/<name>/last-run.log)"
printf '%s\n' "${summary[@]}"
exit $failed
