#!/usr/bin/env bash
# Runs the fuzz targets of a fuzz build.
#
#   fuzz/run.sh smoke BUILD_DIR          each target for a fixed number of runs
#                                        from its seeds; quiet unless it fails
#   fuzz/run.sh timed BUILD_DIR SECONDS  all targets at once for SECONDS each,
#                                        growing BUILD_DIR/corpus/<target>;
#                                        findings go to BUILD_DIR/findings/
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
mode=${1:?smoke or timed}
build=$(cd "${2:?build directory}" && pwd)
seconds=${3:-600}
smoke_runs=${FUZZ_SMOKE_RUNS:-4000}

targets=()
for seeds in "$here"/corpus/*/; do
  name=$(basename "$seeds")
  targets+=("$name")
  [ -x "$build/fuzz/${name}_fuzz" ] || { echo "fuzz: $build/fuzz/${name}_fuzz is not built" >&2; exit 1; }
done

common=(-timeout=10 -rss_limit_mb=2048 -print_final_stats=1)

case "$mode" in
smoke)
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  failed=0
  for name in "${targets[@]}"; do
    mkdir -p "$work/$name"
    if ! (cd "$work" && "$build/fuzz/${name}_fuzz" "${common[@]}" -seed=1 -runs="$smoke_runs" \
            -artifact_prefix="$work/$name-" "$work/$name" "$here/corpus/$name") \
            >"$work/$name.log" 2>&1; then
      echo "fuzz: ${name}_fuzz failed within $smoke_runs runs from its seeds:" >&2
      grep -v -E '^#[0-9]+' "$work/$name.log" | tail -60 >&2
      for finding in "$work/$name"-*; do
        [ -e "$finding" ] && cp "$finding" "$build/" && echo "fuzz: input kept as $build/$(basename "$finding")" >&2
      done
      failed=1
    fi
  done
  exit $failed
  ;;
timed)
  mkdir -p "$build/findings"
  pids=()
  for name in "${targets[@]}"; do
    mkdir -p "$build/corpus/$name"
    (cd "$build" && exec "$build/fuzz/${name}_fuzz" "${common[@]}" -max_total_time="$seconds" \
        -artifact_prefix="$build/findings/$name-" "$build/corpus/$name" "$here/corpus/$name") \
        >"$build/fuzz-$name.log" 2>&1 &
    pids+=($!)
  done
  failed=0
  for i in "${!targets[@]}"; do
    name=${targets[$i]}
    status=0
    wait "${pids[$i]}" || status=$?
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/fuzz-$name.log" | tail -1)
    if [ "$status" -eq 0 ]; then
      echo "${name}_fuzz: ${runs:-?} executions in ${seconds} s, no finding"
    else
      echo "${name}_fuzz: FAILED after ${runs:-?} executions; log $build/fuzz-$name.log" >&2
      grep -E '^(==[0-9]+==|SUMMARY|.*_fuzz: )' "$build/fuzz-$name.log" | head -5 >&2
      failed=1
    fi
  done
  exit $failed
  ;;
*)
  echo "usage: fuzz/run.sh smoke|timed BUILD_DIR [SECONDS]" >&2
  exit 2
  ;;
esac
