#!/usr/bin/env bash
# Runs each built libFuzzer target for a given time, one after the other, and
# prints its figures. Usage: run-fuzzers.sh BUILD_DIR SECONDS TARGET...
# The corpus each target grows stays in BUILD_DIR/fuzz/TARGET (seeded from
# tests/fuzz/corpus/TARGET); inputs that fail are written to
# BUILD_DIR/fuzz/findings/ and the script then exits non-zero.
set -uo pipefail

build_dir=$1; seconds=$2; shift 2
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
supp=$source_dir/tools/sanitizers
findings=$build_dir/fuzz/findings
mkdir -p "$findings"

# A hang is a finding: no input of ours takes seconds.
export ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:suppressions=$supp/ubsan.supp

status=0
for target in "$@"; do
  exe=$build_dir/tests/$target
  corpus=$build_dir/fuzz/$target
  log=$build_dir/fuzz/$target.log
  mkdir -p "$corpus"

  args=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -print_final_stats=1
        -artifact_prefix="$findings/$target-")
  case $target in
    state_chunk_fuzzer|preset_file_fuzzer|settings_file_fuzzer) args+=(-dict="$source_dir/tests/fuzz/xml.dict") ;;
    version_reply_fuzzer) args+=(-dict="$source_dir/tests/fuzz/json.dict") ;;
  esac
  seeds=()
  [ -d "$source_dir/tests/fuzz/corpus/$target" ] && seeds=("$source_dir/tests/fuzz/corpus/$target")

  echo "== $target for ${seconds}s (log: $log)"
  "$exe" "${args[@]}" "$corpus" "${seeds[@]}" > "$log" 2>&1
  rc=$?

  execs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | grep -o '[0-9]*$' | tail -1)
  last=$(grep -E '^#[0-9]+' "$log" | tail -1)
  cov=$(grep -o 'cov: [0-9]*' <<< "$last" | grep -o '[0-9]*$')
  ft=$(grep -o 'ft: [0-9]*' <<< "$last" | grep -o '[0-9]*$')
  corp=$(grep -o 'corp: [0-9]*/[0-9]*[a-zA-Z]*' <<< "$last" | cut -d' ' -f2)
  if [ $rc -eq 0 ]; then
    echo "   ok: ${execs:-?} inputs, coverage ${cov:-?} edges, ${ft:-?} features, corpus ${corp:-?}"
  else
    echo "   FINDING (exit $rc): see $log and $findings/"
    grep -E 'ERROR: |SUMMARY: |runtime error' "$log" | head -5 | sed 's/^/   /'
    status=1
  fi
done
exit $status
