#!/usr/bin/env bash
# CSV conversion speed: a 65,000-line UTF-16LE database of mixed ASCII and Japanese
# converted into a template-data file by converter build 4537 through its export
# (csv_convert_bench loads the build from the program folder as the program does),
# against `iconv -f UTF-16 -t CP932` over the same file. Whole runs of both, paired
# and interleaved (the order swaps from pair to pair), each in a fresh system image
# and fresh user folders. Prints one row: both throughputs (medians, MB/s of the
# source), the ratio converter/iconv of each pair as min/median/max, and the goal.
#
#   bench/csv-convert.sh [PROGRAM_FOLDER] [ROUNDS]
#
# PROGRAM_FOLDER defaults to $ZENTAG_BIN_DIR, else build/bin; the driver is
# tests-bin/csv_convert_bench beside it (cmake --build build --target
# csv_convert_bench). Sourced, the script only defines bench_csv_convert.
set -euo pipefail

bench_csv_convert() {
  local here bin rounds driver work
  here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
  bin="$(cd "${1:-${ZENTAG_BIN_DIR:-$here/build/bin}}" && pwd)"
  rounds="${2:-5}"
  driver="$(dirname "$bin")/tests-bin/csv_convert_bench"
  command -v iconv >/dev/null || { echo "iconv is missing" >&2; return 2; }
  [ -x "$driver" ] || { echo "build $driver first (target csv_convert_bench)" >&2; return 2; }
  [ -f "$bin/ConvertDlls/qtrn4537.so" ] || { echo "no build 4537 in $bin" >&2; return 2; }

  work="$(mktemp -d)"
  # shellcheck disable=SC2064
  trap "rm -rf '$work'" RETURN

  python3 - "$work/goods.csv" <<'PY'
import sys
lines = ["code,name,price,stock,note\r\n"]
for i in range(1, 65000):
    lines.append("A%06d,緑茶「特上」%d号 tea,%d,%d,ｶﾅ テスト label %d\r\n" % (i, i % 100, i * 37 % 10000, i % 500, i))
with open(sys.argv[1], "wb") as f:
    f.write(b"\xff\xfe" + "".join(lines).encode("utf-16-le"))
PY
  local bytes
  bytes=$(stat -c %s "$work/goods.csv")

  # One whole run in a fresh machine: its seconds on stdout.
  run_one() {
    local kind=$1 image="$work/run$2-$1" start end
    mkdir -p "$image/system" "$image/home" "$image/tmp"
    local env=(env -i "PATH=$PATH" "HOME=$image/home" "XDG_CONFIG_HOME=$image/home/.config"
               "XDG_DATA_HOME=$image/home/.local/share" "XDG_CACHE_HOME=$image/home/.cache"
               "TMPDIR=$image/tmp" "ZENTAG_SYSTEM=$image/system" "LC_ALL=ja_JP.UTF-8")
    start=$EPOCHREALTIME
    if [ "$kind" = zentag ]; then
      "${env[@]}" "$driver" "$bin" 4537 1 "$work/goods.csv" "$image/goods.tq3" 2>"$image/stderr" ||
        { echo "the conversion failed: $(cat "$image/stderr")" >&2; return 1; }
    else
      "${env[@]}" iconv -f UTF-16 -t CP932 "$work/goods.csv" >"$image/goods.txt" 2>"$image/stderr" ||
        { echo "iconv failed: $(cat "$image/stderr")" >&2; return 1; }
    fi
    end=$EPOCHREALTIME
    rm -rf "$image"
    python3 -c 'import sys; print("%.6f" % (float(sys.argv[2]) - float(sys.argv[1])))' "$start" "$end"
  }

  local i pairs=()
  for ((i = 0; i < rounds; i++)); do
    local z r
    if ((i % 2 == 0)); then
      z=$(run_one zentag "$i") || return 1
      r=$(run_one iconv "$i") || return 1
    else
      r=$(run_one iconv "$i") || return 1
      z=$(run_one zentag "$i") || return 1
    fi
    pairs+=("$z $r")
  done

  printf '%s\n' "${pairs[@]}" | python3 -c '
import statistics, sys
size = float(sys.argv[1])
pairs = [tuple(map(float, line.split())) for line in sys.stdin if line.strip()]
zentag = [size / z / 1e6 for z, _ in pairs]
iconv = [size / r / 1e6 for _, r in pairs]
ratios = sorted(r / z for z, r in pairs)   # throughput ratio: converter / iconv
print("csv-convert (65,000-line CSV): zentag %.1f MB/s reference %.1f MB/s ratio min/median/max %.2f/%.2f/%.2f goal >=0.40 (<= 2.5 x its time)"
      % (statistics.median(zentag), statistics.median(iconv), ratios[0], statistics.median(ratios), ratios[-1]))
' "$bytes"
}

if [[ "${BASH_SOURCE[0]}" == "$0" ]]; then
  bench_csv_convert "$@"
fi
