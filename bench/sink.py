"""A raw TCP 9100 printer that only swallows what it is sent, for the raw-send
benchmark: both senders (the program and nc) write to it. It takes one connection
at a time, reads it to its end into one large buffer and prints the byte count of
each connection on its own line, so that the benchmark can check that every byte
arrived. Stops when its standard input closes.

    python3 bench/sink.py ADDRESS READY_FILE
"""
import os
import socket
import sys
import threading


def main():
    address, ready = sys.argv[1], sys.argv[2]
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
        with connection:
            while True:
                n = connection.recv_into(buffer)
                if n == 0:
                    break
                total += n
        sys.stdout.write("%d\n" % total)
        sys.stdout.flush()


if __name__ == "__main__":
    main()
