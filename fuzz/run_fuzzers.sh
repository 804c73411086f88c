#!/usr/bin/env bash
# Runs every fuzz harness built in BUILD_DIR for SECONDS each, one after
# another. New inputs go to BUILD_DIR/corpus-NAME (the seeds in fuzz/corpus
# stay as they are), crashes to BUILD_DIR/NAME-crash-*, each run's output to
# BUILD_DIR/NAME.log. Prints one line per harness; exits 1 when any found
# something.
set -uo pipefail

build=${1:?usage: run_fuzzers.sh BUILD_DIR SECONDS}
seconds=${2:?usage: run_fuzzers.sh BUILD_DIR SECONDS}
source_dir=$(cd "$(dirname "$0")" && pwd)

shopt -s nullglob
harnesses=("$build"/fuzz/fuzz_*)
if [ ${#harnesses[@]} -eq 0 ]; then
  echo "fuzz: no harnesses in $build/fuzz" >&2
  exit 2
fi

found=0
for harness in "${harnesses[@]}"; do
  [ -x "$harness" ] || continue
  name=${harness##*/fuzz_}
  corpus="$build/corpus-$name"
  log="$build/$name.log"
  mkdir -p "$corpus"
  options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
           -artifact_prefix="$build/$name-")
  if [ -f "$source_dir/$name.dict" ]; then options+=(-dict="$source_dir/$name.dict"); fi
  "$harness" "${options[@]}" "$corpus" "$source_dir/corpus/$name" >"$log" 2>&1
  status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  coverage=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1 | cut -d' ' -f2)
  if [ $status -eq 0 ]; then
    echo "fuzz $name: ${runs:-?} runs, coverage ${coverage:-?}, nothing found"
  else
    found=1
    artifact=$(sed -n 's/.*Test unit written to \(.*\)$/\1/p' "$log" | tail -n 1)
    reason=$(grep -m 1 -E '^SUMMARY:|fuzz check failed|^==[0-9]+== ?ERROR' "$log")
    echo "fuzz $name: ${runs:-?} runs, FOUND: ${reason:-exit status $status}"
    echo "  input: ${artifact:-none written}; log: $log"
  fi
done
exit $found
