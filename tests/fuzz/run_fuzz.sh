#!/usr/bin/env bash
# Runs one libFuzzer target.
#   run BINARY SEEDS WORK   fuzz for TXT_FUZZ_SECONDS (default 30) from the seeds; new inputs go
#                           to WORK/corpus, a crash input to WORK/ (copy it to crashes/NAME/)
#   replay BINARY DIR...    run every file of the folders once
set -euo pipefail
mode=$1
binary=$2
shift 2
case $mode in
run)
  seeds=$1
  work=$2
  mkdir -p "$work/corpus"
  exec "$binary" -max_total_time="${TXT_FUZZ_SECONDS:-30}" -timeout=25 -rss_limit_mb=2048 -max_len=65536 \
    -print_final_stats=1 -artifact_prefix="$work/" "$work/corpus" "$seeds"
  ;;
replay)
  files=()
  for dir in "$@"; do
    [ -d "$dir" ] || continue
    while IFS= read -r -d '' f; do files+=("$f"); done < <(find "$dir" -type f ! -name '.*' -print0 | sort -z)
  done
  if [ ${#files[@]} -eq 0 ]; then
    echo "nothing to replay"
    exit 0
  fi
  exec "$binary" -timeout=25 -rss_limit_mb=2048 "${files[@]}"
  ;;
*)
  echo "usage: $0 run|replay BINARY ..." >&2
  exit 2
  ;;
esac
