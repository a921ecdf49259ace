#!/usr/bin/env bash
# Fuzzing: builds the libFuzzer targets (preset `fuzz`) and runs each for a
# bounded time, starting from the seeds that our own fixture builders write
# at build time. Any crash, leak, sanitizer report, time-out (a hang counts:
# -timeout) or memory blow-up fails the step; the run's log and the input
# that caused it are kept under build/fuzz/fuzz/.
#   KIT_FUZZ_SECONDS  seconds per target (default 30)
set -euo pipefail
cd "$(dirname "$0")/../.."

. .ci/install.sh
kit_install cmake ninja-build clang libclang-rt-14-dev

cmake --preset fuzz && cmake --build --preset fuzz

seconds=${KIT_FUZZ_SECONDS:-30}
# Absolute paths: the targets run inside scratch folders of their own, and a
# crash is written out from there.
dir=$PWD/build/fuzz/fuzz
mkdir -p "$dir/work" "$dir/logs" "$dir/artifacts"
failed=()
summary=()
while read -r target maxlen; do
  [ -n "$target" ] || continue
  mkdir -p "$dir/work/$target"
  log="$dir/logs/$target.log"
  echo "-- $target (${seconds}s, inputs up to $maxlen bytes)"
  status=0
  "$dir/${target}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -max_len="$maxlen" -print_final_stats=1 -artifact_prefix="$dir/artifacts/$target-" \
      "$dir/work/$target" "$dir/seeds/$target" >"$log" 2>&1 || status=$?
  done_line=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -n 1 || true)
  if [ "$status" -ne 0 ] || [ -z "$done_line" ]; then
    failed+=("$target")
    summary+=("$target: FAILED (exit $status), see $log")
    tail -n 60 "$log"
  else
    summary+=("$target: $done_line")
  fi
done <"$dir/targets.txt"

echo "== fuzz summary"
printf '%s\n' "${summary[@]}"
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzzing found faults in: ${failed[*]}"
  exit 1
fi
