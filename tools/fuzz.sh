#!/bin/bash
# Builds the fuzz preset (libFuzzer, clang 14, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each fuzz target for a while.
#   tools/fuzz.sh [SECONDS_PER_TARGET]     default 20; tools/fuzz.sh 3600 is a long run
#
# Each target runs on its own corpus in build/fuzz/work/<target>: the seeds of
# tests/fuzz/corpus/<target> are copied in, and what earlier runs found stays
# there, so runs build on each other while the committed seeds never grow
# (rm -rf build/fuzz/work starts afresh). An input that crashes, hangs (one
# input over 10 s), runs out of memory or leaks fails the run; libFuzzer saves
# it in build/fuzz/crashes/<target>/, and
#   build/fuzz/tests/fuzz/<target> build/fuzz/crashes/<target>/<file>
# replays it.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-20}
if ! [[ $seconds =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: tools/fuzz.sh [SECONDS_PER_TARGET]" >&2
  exit 2
fi

build=build/fuzz
mkdir -p "$build"
if ! { cmake --preset fuzz && cmake --build --preset fuzz; } >"$build/fuzz-build.log" 2>&1; then
  cat "$build/fuzz-build.log"
  echo "== fuzz: the build failed" >&2
  exit 1
fi

# Longest input per target: a registry file of a few keys; a key path; a
# query's status and type and the reader's 510-byte buffer, with room to spare;
# a launcher's file of a few games; a settings file of a few lines.
declare -A max_len=([wine_registry_fuzz]=8192 [game_key_scan_fuzz]=8192 [split_key_path_fuzz]=1024
  [reader_buffer_fuzz]=1024 [launcher_yaml_fuzz]=8192 [launcher_json_fuzz]=8192
  [steam_vdf_fuzz]=8192 [steam_shortcuts_fuzz]=4096 [config_text_fuzz]=4096)

export UBSAN_OPTIONS=print_stacktrace=1

status=0
for target in wine_registry_fuzz game_key_scan_fuzz split_key_path_fuzz reader_buffer_fuzz \
    launcher_yaml_fuzz launcher_json_fuzz steam_vdf_fuzz steam_shortcuts_fuzz config_text_fuzz; do
  corpus=$build/work/$target
  crashes=$build/crashes/$target
  log=$build/work/$target.log
  mkdir -p "$corpus" "$crashes"
  cp tests/fuzz/corpus/$target/* "$corpus/"
  options=(
    -max_total_time="$seconds" -max_len="${max_len[$target]}"
    -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
    -artifact_prefix="$crashes/"
  )
  [ -f tests/fuzz/$target.dict ] && options+=(-dict=tests/fuzz/$target.dict)

  if "$build/tests/fuzz/$target" "${options[@]}" "$corpus" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    echo "== fuzz: $target: ${runs:-?} executions in $seconds s, corpus of $(ls "$corpus" | wc -l) inputs"
  else
    status=1
    tail -n 60 "$log"
    echo "== fuzz: $target FAILED (log: $log; inputs kept in $crashes/)" >&2
  fi
done
exit $status
