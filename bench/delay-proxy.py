#!/usr/bin/env python3
"""A loopback proxy in front of a database server that adds a fixed delay to every round trip, as
a link from a shop to a shared server does: what the client sends reaches the server DELAY ms
later (the answers come back at once), in the order it was sent.

    bench/delay-proxy.py --to 127.0.0.1:5432 --listen 15432 --delay-ms 5

Then run a benchmark with TILL_BENCH_PGPORT=15432 (host 127.0.0.1). Each direction of each
connection has a thread of its own, which sleeps until the data is due (more exact than an event
loop's millisecond timers)."""

import argparse
import queue
import socket
import threading
import time


def pump(src, dst, delay):
    due = queue.SimpleQueue()

    def send():
        while True:
            at, data = due.get()
            wait = at - time.monotonic()
            if wait > 0:
                time.sleep(wait)
            try:
                if not data:
                    dst.shutdown(socket.SHUT_WR)
                    return
                dst.sendall(data)
            except OSError:
                return

    sender = threading.Thread(target=send, daemon=True)
    sender.start()
    while True:
        try:
            data = src.recv(65536)
        except OSError:
            data = b""
        due.put((time.monotonic() + delay, data))
        if not data:
            return


def serve(client, host, port, delay):
    server = socket.create_connection((host, port))
    for s in (client, server):
        s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    threading.Thread(target=pump, args=(client, server, delay), daemon=True).start()
    threading.Thread(target=pump, args=(server, client, 0.0), daemon=True).start()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--to", required=True, help="server host:port")
    ap.add_argument("--listen", type=int, required=True, help="port on 127.0.0.1")
    ap.add_argument("--delay-ms", type=float, default=5.0)
    args = ap.parse_args()
    host, port = args.to.rsplit(":", 1)
    listener = socket.create_server(("127.0.0.1", args.listen))
    while True:
        client, _ = listener.accept()
        serve(client, host, int(port), args.delay_ms / 1000.0)


if __name__ == "__main__":
    main()
