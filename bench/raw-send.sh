#!/usr/bin/env bash
# Raw TCP send rate: the program's raw TCP port against `nc`, each sending the
# same file to the same kind of sink (a discarding listener on a loopback
# address, port 9100). Prints both rates and their ratio; target: port >= 0.9 x nc.
#
#   bench/raw-send.sh [BUILD_DIR] [SIZE_MB] [ADDRESS]
#
# Needs nc (Debian package netcat-openbsd) and a built connections_raw_send_bench.
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build}"
size_mb="${2:-200}"
address="${3:-127.0.0.211}"
sender="$build/tests-bin/connections_raw_send_bench"

command -v nc >/dev/null || { echo "nc is missing: apt-get install netcat-openbsd" >&2; exit 2; }
[ -x "$sender" ] || { echo "build $sender first (cmake --build $build --target connections_raw_send_bench)" >&2; exit 2; }

work="$(mktemp -d)"
sink_pid=""
cleanup() {
  [ -n "$sink_pid" ] && kill "$sink_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

data="$work/data.bin"
head -c "$((size_mb * 1024 * 1024))" /dev/urandom > "$data"
bytes=$(stat -c %s "$data")

# A sink that reads everything and throws it away, one connection at a time.
start_sink() {
  rm -f "$work/ready"
  python3 - "$address" "$work/ready" <<'PY' &
import socket, sys
s = socket.socket()
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind((sys.argv[1], 9100))
s.listen(1)
open(sys.argv[2], "w").close()
s.settimeout(60)
c, _ = s.accept()
buf = bytearray(1 << 20)
while c.recv_into(buf):
    pass
PY
  sink_pid=$!
  for _ in $(seq 100); do
    [ -e "$work/ready" ] && return 0
    sleep 0.05
  done
  echo "the sink did not start on $address:9100" >&2
  exit 1
}

now() { date +%s.%N; }

run_nc() {
  start_sink
  local t0 t1
  t0=$(now)
  nc -N -q 0 "$address" 9100 < "$data"
  wait "$sink_pid"; sink_pid=""
  t1=$(now)
  echo "$t0 $t1" | awk -v b="$bytes" '{ printf "%.1f\n", b / ($2 - $1) / 1e6 }'
}

run_port() {
  start_sink
  local t0 t1
  t0=$(now)
  "$sender" "$address" "$data" 2>"$work/port.log" >/dev/null
  wait "$sink_pid"; sink_pid=""
  t1=$(now)
  tail -1 "$work/port.log" >&2
  echo "$t0 $t1" | awk -v b="$bytes" '{ printf "%.1f\n", b / ($2 - $1) / 1e6 }'
}

# One warm-up of each, then the measured runs, alternating.
run_nc >/dev/null; run_port >/dev/null 2>&1
nc_rates=(); port_rates=()
for _ in 1 2 3; do
  nc_rates+=("$(run_nc)")
  port_rates+=("$(run_port)")
done
best() { printf '%s\n' "$@" | sort -g | tail -1; }
nc_best=$(best "${nc_rates[@]}")
port_best=$(best "${port_rates[@]}")
echo "size: $size_mb MiB to $address:9100"
echo "nc:   ${nc_rates[*]} MB/s (best $nc_best)"
echo "port: ${port_rates[*]} MB/s (best $port_best)"
awk -v p="$port_best" -v n="$nc_best" 'BEGIN { printf "ratio port/nc: %.2f (target >= 0.90)\n", p / n }'
