# The printer simulator (tests/printer-sim/) as a demo printer, for the scripts that
# run the program against one (scripts/demo, scripts/check-install). Source it, then:
#   demo_printer_start WORK   takes a loopback address 127.0.0.N of its own (with
#                             the lock files the end-to-end tests use), writes the
#                             system image WORK/system/HKLM.reg that points the SNMP
#                             library at the printer's agent on a high port (no root
#                             needed), and starts the simulator; sets $address.
#   demo_printer_stop         stops it (also safe when it never started).
# `top` must name the repository.

demo_printer_pid=
demo_printer_snmp_port=16100

demo_printer_start() {
  : "${top:?demo-printer.bash: top must name the repository}"
  local work=$1 lock_dir=${ZENTAG_LOOPBACK_LOCK_DIR:-/tmp/zentag-loopback-locks} mask
  # Every user's runs share the lock files, as the tests' harness makes them.
  mask=$(umask)
  umask 000
  [ -d "$lock_dir" ] || mkdir -m 1777 "$lock_dir"
  address=
  for n in $(seq 200 254) $(seq 2 199); do
    exec {demo_printer_lock_fd}>>"$lock_dir/$n.lock" || continue
    if flock -n "$demo_printer_lock_fd"; then address=127.0.0.$n; break; fi
    exec {demo_printer_lock_fd}>&-
  done
  umask "$mask"
  [ -n "$address" ] || { echo "every loopback address is taken" >&2; return 1; }

  mkdir -p "$work/system"
  cat > "$work/system/HKLM.reg" <<REG
Windows Registry Editor Version 5.00

[HKEY_LOCAL_MACHINE\\SOFTWARE\\TvlSNMP]
"Port"=dword:$(printf '%08x' "$demo_printer_snmp_port")
REG

  env -i "PATH=$PATH" "HOME=$work" "TMPDIR=${TMPDIR:-/tmp}" "LANG=C.UTF-8" PYTHONDONTWRITEBYTECODE=1 \
    python3 "$top/tests/printer-sim/zentag_sim.py" \
    --address "$address" --state "$work/sim" --tcp-port 9100 --https-port 0 \
    --snmp-port "$demo_printer_snmp_port" --ready-file "$work/ready.json" \
    >"$work/sim.out" 2>"$work/sim.err" &
  demo_printer_pid=$!
  for _ in $(seq 200); do
    [ -s "$work/ready.json" ] && return 0
    kill -0 "$demo_printer_pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "the printer simulator did not start:" >&2
  cat "$work/sim.err" >&2
  return 1
}

demo_printer_stop() {
  local pid=$demo_printer_pid
  demo_printer_pid=
  [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null || return 0
  kill -TERM "$pid" 2>/dev/null || true
  for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}
