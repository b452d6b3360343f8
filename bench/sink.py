"""A raw TCP 9100 printer that only swallows what it is sent, for the raw-send
benchmark: both senders (the program and nc) write to it. It takes one connection
at a time, reads it to its end into one large buffer and prints the byte count of
each connection on its own line, so that the benchmark can check that every byte
arrived; with --digest the line also carries the SHA-256 of the bytes, so that it
can check that they arrived unchanged. Stops when its standard input closes.

    python3 bench/sink.py ADDRESS READY_FILE [--digest]
"""
import hashlib
import os
import socket
import sys
import threading


def main():
    address, ready = sys.argv[1], sys.argv[2]
    digest = "--digest" in sys.argv[3:]
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind((address, 9100))
    listener.listen(4)
    with open(ready + ".part", "w") as f:
        f.write("ready\n")
    os.rename(ready + ".part", ready)

    def watch_stdin():
        sys.stdin.read()
        os._exit(0)

    threading.Thread(target=watch_stdin, daemon=True).start()
    buffer = memoryview(bytearray(8 << 20))
    while True:
        connection, _ = listener.accept()
        total = 0
        hashed = hashlib.sha256() if digest else None
        with connection:
            while True:
                n = connection.recv_into(buffer)
                if n == 0:
                    break
                total += n
                if hashed is not None:
                    hashed.update(buffer[:n])
        sys.stdout.write("%d %s\n" % (total, hashed.hexdigest()) if hashed is not None else "%d\n" % total)
        sys.stdout.flush()


if __name__ == "__main__":
    main()
