#!/usr/bin/env bash
# Raw TCP send rate: the program's raw TCP port against `nc`, each sending the
# same file to the same kind of sink (a discarding listener on a loopback
# address, port 9100). The sink times each transfer from its connection to the
# end of the stream, so neither sender's start-up or file loading counts (the
# port's sender loads the whole file first: its one copy of the data). Prints
# both rates and their ratio; target: port >= 0.9 x nc.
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
  rm -f "$work/rate"
  python3 - "$address" "$work/ready" "$work/rate" <<'PY' &
import socket, sys, time
s = socket.socket()
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind((sys.argv[1], 9100))
s.listen(1)
open(sys.argv[2], "w").close()
s.settimeout(60)
c, _ = s.accept()
buf = bytearray(1 << 20)
total = 0
n = c.recv_into(buf)
start = time.monotonic()
while n:
    total += n
    n = c.recv_into(buf)
seconds = time.monotonic() - start
with open(sys.argv[3], "w") as f:
    f.write("%d %.1f\n" % (total, total / seconds / 1e6))
PY
  sink_pid=$!
  for _ in $(seq 100); do
    [ -e "$work/ready" ] && return 0
    sleep 0.05
  done
  echo "the sink did not start on $address:9100" >&2
  exit 1
}

# The sink's rate in MB/s; fails when it did not get every byte.
sink_rate() {
  wait "$sink_pid"; sink_pid=""
  read -r got rate < "$work/rate"
  [ "$got" -eq "$bytes" ] || { echo "the sink got $got of $bytes bytes" >&2; exit 1; }
  echo "$rate"
}

run_nc() {
  start_sink
  nc -N -q 0 "$address" 9100 < "$data"
  sink_rate
}

run_port() {
  start_sink
  "$sender" "$address" "$data" 2>"$work/port.log" >/dev/null
  tail -1 "$work/port.log" >&2
  sink_rate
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
