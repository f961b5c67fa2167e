#!/usr/bin/env python3
"""A loopback proxy in front of a database server that adds a fixed delay to every round trip, as
a link from a shop to a shared server does: what the client sends reaches the server DELAY ms
later (the answers come back at once), in the order it was sent.

    bench/delay-proxy.py --to 127.0.0.1:5432 --listen 15432 --delay-ms 5

Then run a benchmark with TILL_BENCH_PGPORT=15432 (host 127.0.0.1). Each connection has one
thread that waits on both sockets and on the time the oldest held data is due, so nothing is
handed between threads. The proxy's own wake-ups cost time too: the time it sleeps is shortened
by how late its sends have been so far (a running average). Its two extra hops still cost a
little (about 0.1 ms on a quiet machine, up to 1 ms on a busy one): check what a round trip gains
with `select 1` through the proxy and without, e.g. `pgbench -n -M prepared -t 400 -f FILE`, and
lower --delay-ms by the difference."""

import argparse
import collections
import select
import socket
import threading
import time


class Lateness:
    """How much later than due the sends of every connection go out (a running average)."""

    def __init__(self):
        self.value = 0.0
        self.lock = threading.Lock()

    def add(self, late):
        with self.lock:
            self.value += (late - self.value) * 0.05


def serve(client, host, port, delay, lateness):
    server = socket.create_connection((host, port))
    try:
        for s in (client, server):
            s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        held = collections.deque()  # (due, data) sent by the client, in order
        client_open = True
        while True:
            wait = None
            if held:
                wait = max(0.0, held[0][0] - lateness.value - time.monotonic())
            readable, _, _ = select.select([server, client] if client_open else [server], [], [], wait)
            if server in readable:
                data = server.recv(65536)
                if not data:
                    return
                client.sendall(data)
            if client_open and client in readable:
                data = client.recv(65536)
                held.append((time.monotonic() + delay, data))
                client_open = bool(data)
            now = time.monotonic()
            while held and held[0][0] - lateness.value <= now:
                due, data = held.popleft()
                if not data:
                    server.shutdown(socket.SHUT_WR)
                    continue
                server.sendall(data)
                lateness.add(time.monotonic() - due + lateness.value)
    except OSError:
        pass
    finally:
        client.close()
        server.close()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--to", required=True, help="server host:port")
    ap.add_argument("--listen", type=int, required=True, help="port on 127.0.0.1")
    ap.add_argument("--delay-ms", type=float, default=5.0)
    args = ap.parse_args()
    host, port = args.to.rsplit(":", 1)
    listener = socket.create_server(("127.0.0.1", args.listen))
    lateness = Lateness()
    while True:
        client, _ = listener.accept()
        threading.Thread(target=serve, args=(client, host, int(port), args.delay_ms / 1000.0, lateness),
                         daemon=True).start()


if __name__ == "__main__":
    main()
