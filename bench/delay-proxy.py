#!/usr/bin/env python3
"""A loopback proxy in front of a database server that adds a fixed delay to every round trip, as
a link from a shop to a shared server does: what the client sends reaches the server DELAY ms
later (the answers come back at once), in the order it was sent.

    bench/delay-proxy.py --to 127.0.0.1:5432 --listen 15432 --delay-ms 5

Then run a benchmark with TILL_BENCH_PGPORT=15432 (host 127.0.0.1)."""

import argparse
import asyncio
import time


async def forward(reader, writer, delay):
    queue = asyncio.Queue()

    async def receive():
        while True:
            data = await reader.read(65536)
            queue.put_nowait((time.monotonic() + delay, data))
            if not data:
                return

    async def send():
        while True:
            due, data = await queue.get()
            wait = due - time.monotonic()
            if wait > 0:
                await asyncio.sleep(wait)
            if not data:
                writer.close()
                return
            writer.write(data)
            await writer.drain()

    try:
        await asyncio.gather(receive(), send())
    except (ConnectionError, OSError):
        writer.close()


async def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--to", required=True, help="server host:port")
    ap.add_argument("--listen", type=int, required=True, help="port on 127.0.0.1")
    ap.add_argument("--delay-ms", type=float, default=5.0)
    args = ap.parse_args()
    host, port = args.to.rsplit(":", 1)
    delay = args.delay_ms / 1000.0

    async def client(creader, cwriter):
        sreader, swriter = await asyncio.open_connection(host, int(port))
        await asyncio.gather(forward(creader, swriter, delay), forward(sreader, cwriter, 0.0))

    server = await asyncio.start_server(client, "127.0.0.1", args.listen)
    async with server:
        await server.serve_forever()


if __name__ == "__main__":
    asyncio.run(main())
