#!/usr/bin/env bash
# Fuzzing: builds the libFuzzer targets (preset `fuzz`) and runs each for a
# bounded time, starting from the seeds that our own fixture builders write
# at build time. Any crash, leak, sanitizer report, time-out (a hang counts:
# -timeout) or memory blow-up fails the step; the run's log and the input
# that caused it are kept under build/fuzz/fuzz/. The targets run side by
# side, as many at once as the machine has cores (at least 2), each with its
# own log, artifacts and time limit; the summary comes in the targets' order.
#   KIT_FUZZ_SECONDS  seconds per target (default 30)
#   KIT_FUZZ_JOBS     targets at once (default: the number of cores; at least 2)
set -euo pipefail
cd "$(dirname "$0")/../.."

. .ci/install.sh
kit_install cmake ninja-build clang libclang-rt-14-dev libcli11-dev nlohmann-json3-dev libgcrypt20-dev zlib1g-dev

cmake --preset fuzz && cmake --build --preset fuzz

seconds=${KIT_FUZZ_SECONDS:-30}
# Absolute paths: the targets run inside scratch folders of their own, and a
# crash is written out from there.
dir=$PWD/build/fuzz/fuzz
mkdir -p "$dir/work" "$dir/logs" "$dir/artifacts"
parallel=${KIT_FUZZ_JOBS:-$(nproc)}
[ "$parallel" -ge 2 ] || parallel=2

# One target, in the background: its log, and its exit code in a file of
# its own beside the log.
run_target() {
  local target=$1 maxlen=$2 status=0
  "$dir/${target}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -max_len="$maxlen" -print_final_stats=1 -artifact_prefix="$dir/artifacts/$target-" \
      "$dir/work/$target" "$dir/seeds/$target" >"$dir/logs/$target.log" 2>&1 || status=$?
  echo "$status" >"$dir/logs/$target.status"
}

targets=()
echo "-- up to $parallel targets at once"
while read -r target maxlen; do
  [ -n "$target" ] || continue
  targets+=("$target")
  mkdir -p "$dir/work/$target"
  rm -f "$dir/logs/$target.status"
  while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do wait -n || true; done
  echo "-- $target (${seconds}s, inputs up to $maxlen bytes)"
  run_target "$target" "$maxlen" </dev/null &
done <"$dir/targets.txt"
wait

failed=()
summary=()
for target in "${targets[@]}"; do
  log="$dir/logs/$target.log"
  status=$(cat "$dir/logs/$target.status" 2>/dev/null || echo "unknown")
  done_line=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -n 1 || true)
  if [ "$status" != 0 ] || [ -z "$done_line" ]; then
    failed+=("$target")
    summary+=("$target: FAILED (exit $status), see $log")
    echo "-- $target failed; the end of its log:"
    tail -n 60 "$log"
  else
    summary+=("$target: $done_line")
  fi
done

echo "== fuzz summary"
printf '%s\n' "${summary[@]}"
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzzing found faults in: ${failed[*]}"
  exit 1
fi
