#!/usr/bin/python3
"""A slow link on loopback around a command: for nginx over http and over
https, as serve_real.sh names them, a relay on 127.0.0.1 that holds every
chunk it receives for DELAY ms before passing it on, in each direction, so that a round trip through it takes
twice that. Nothing needs root: no network namespace, no queueing discipline.
Each way holds at most HELD bytes, as a link holds what its bandwidth
times its delay lets be in flight: a sender that fills it waits, so that a
server's sends wait on the link as on a real one (HELD per DELAY: 20 MiB/s
at 50 ms). The relay adds nothing else: no loss, no reordering. A
connection's own set-up crosses no relay and costs no round trip; a TLS
handshake's messages do.
usage: slow_link.py <delay ms> <command> [arguments...]
The command finds KIV_SLOW_HTTP_ROOT and KIV_SLOW_HTTPS_ROOT, the servers'
roots through the relays (https under the name localhost, which its
certificate names). The relays end with the command, and after LIFETIME
seconds whatever happens."""
import asyncio
import os
import sys
import time
import urllib.parse

LIFETIME = 600
PIECE = 65536
HELD = 1 << 20


async def delayed_copy(reader, writer, delay):
    """Passes each chunk on `delay` seconds after it arrived, in order."""
    held = asyncio.Queue()
    room = asyncio.Condition()
    held_bytes = 0

    async def receive():
        nonlocal held_bytes
        while True:
            async with room:
                await room.wait_for(lambda: held_bytes < HELD)
            data = await reader.read(PIECE)
            held_bytes += len(data)
            await held.put((time.monotonic() + delay, data))
            if not data:
                return

    async def send():
        nonlocal held_bytes
        while True:
            due, data = await held.get()
            wait = due - time.monotonic()
            if wait > 0:
                await asyncio.sleep(wait)
            if not data:
                if writer.can_write_eof():
                    writer.write_eof()
                return
            writer.write(data)
            await writer.drain()
            async with room:
                held_bytes -= len(data)
                room.notify_all()

    try:
        await asyncio.gather(receive(), send())
    except (ConnectionError, OSError):
        pass
    finally:
        writer.close()


async def relay(target_port, delay, client_reader, client_writer):
    try:
        server_reader, server_writer = await asyncio.open_connection("127.0.0.1", target_port)
    except OSError:
        client_writer.close()
        return
    await asyncio.gather(delayed_copy(client_reader, server_writer, delay),
                         delayed_copy(server_reader, client_writer, delay))


async def main(delay, command):
    roots = {}
    servers = []
    for name in ("KIV_HTTP_ROOT", "KIV_HTTPS_ROOT"):
        root = urllib.parse.urlsplit(os.environ[name])
        server = await asyncio.start_server(
            lambda r, w, port=root.port: relay(port, delay, r, w), "127.0.0.1", 0)
        servers.append(server)
        port = server.sockets[0].getsockname()[1]
        roots[name.replace("KIV_", "KIV_SLOW_")] = "%s://%s:%d/" % (root.scheme, root.hostname, port)
    process = await asyncio.create_subprocess_exec(*command, env={**os.environ, **roots})
    try:
        status = await asyncio.wait_for(process.wait(), LIFETIME)
    except asyncio.TimeoutError:
        process.kill()
        status = 1
    for server in servers:
        server.close()
    return status


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    sys.exit(asyncio.run(main(int(sys.argv[1]) / 1000.0, sys.argv[2:])))
