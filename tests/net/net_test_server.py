#!/usr/bin/python3
"""Servers on 127.0.0.1 for the online code's tests, each on a port of the system's choosing.

  net_test_server.py http                 misbehaving HTTP/1.1 answers by path
  net_test_server.py ws LOG [CERT KEY]    WebSocket endpoints by path, plain and (with a
                                          certificate) TLS; events are appended to LOG

The first lines on stdout name the ports ("http PORT", "ws PORT", "wss PORT"); then the server
runs until it is killed, or until its parent closes stdin.
"""
import asyncio
from http import HTTPStatus
import socket
import ssl
import struct
import sys
import threading
import time


def watch_parent():
    # The test that started us may die without killing us: stdin reaching its end says so.
    def wait():
        sys.stdin.read()
        import os
        os._exit(0)
    threading.Thread(target=wait, daemon=True).start()


# ---------------------------------------------------------------------------------------------
# HTTP

def read_head(conn):
    data = b""
    while b"\r\n\r\n" not in data:
        got = conn.recv(4096)
        if not got:
            return None
        data += got
    return data.split(b"\r\n")[0].decode("latin-1")


def answer(conn, target):
    path, _, query = target.partition("?")
    args = dict(p.split("=", 1) for p in query.split("&") if "=" in p)
    if path == "/silent":
        # Reads the request and never answers.
        while conn.recv(4096):
            pass
        return
    if path == "/slow":
        pieces, gap = int(args.get("n", "5")), float(args.get("gap_ms", "200")) / 1000
        conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\n\r\n" % pieces)
        for _ in range(pieces):
            time.sleep(gap)
            conn.sendall(b"x")
        return
    if path == "/chunked":
        conn.sendall(b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n")
        for i, piece in enumerate([b"first,", b"second,", b"third"]):
            conn.sendall(b"%x\r\n%s\r\n" % (len(piece), piece))
            time.sleep(0.05)
        conn.sendall(b"0\r\n\r\n")
        return
    if path in ("/reset", "/short"):
        conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + b"y" * 100)
        time.sleep(0.1)
        if path == "/reset":
            conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        return
    if path == "/until-close":
        conn.sendall(b"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + b"z" * 3000)
        return
    if path == "/garbage":
        conn.sendall(b"this is not HTTP at all\r\n\r\n")
        return
    if path == "/big":
        size = int(args.get("bytes", "0"))
        conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\n\r\n" % size)
        conn.sendall(b"b" * size)
        return
    if path == "/to":
        location = args.get("url", "/")
        conn.sendall(b"HTTP/1.1 302 Found\r\nLocation: %s\r\nContent-Length: 5\r\n\r\nmoved" % location.encode())
        return
    conn.sendall(b"HTTP/1.1 404 Not Found\r\nContent-Length: 7\r\n\r\nunknown")


def serve_http_connection(conn):
    try:
        with conn:
            head = read_head(conn)
            if head:
                answer(conn, head.split(" ")[1])
    except OSError:
        pass


def run_http():
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(64)
    print("http", listener.getsockname()[1], flush=True)
    watch_parent()
    while True:
        conn, _ = listener.accept()
        threading.Thread(target=serve_http_connection, args=(conn,), daemon=True).start()


# ---------------------------------------------------------------------------------------------
# WebSocket

def run_ws(log_path, cert=None, key=None):
    import websockets

    def log(line):
        with open(log_path, "a") as f:
            f.write(line + "\n")

    async def process_request(path, headers):
        if path.startswith("/slow-upgrade"):
            await asyncio.sleep(0.4)
        if path.startswith("/refuse"):
            return (HTTPStatus.NOT_FOUND, [], b"no room here\n")
        if path.startswith("/plain-ok"):
            return (HTTPStatus.OK, [], b"hello\n")
        if path.startswith("/hang"):
            log("hanging")
            await asyncio.sleep(3600)
        return None

    async def handler(ws, path=None):
        path = ws.path
        try:
            if path.endswith("/echo"):
                async for message in ws:
                    if isinstance(message, str):
                        log("text " + message[:64])
                    await ws.send(message)
            elif path == "/fragments":
                await ws.send(["one ", "two ", "three"])
                await ws.send([b"\x01\x02", b"\x03"])
                await ws.send("pong")
                await ws.send("ping")
                await ws.send(b"ping")
                await ws.send("last")
                await ws.wait_closed()
            elif path == "/big":
                await ws.send(b"a" * 1048576)
                await ws.send("between")
                await ws.send(b"a" * 1048577)
                await ws.wait_closed()
            elif path.startswith("/flood"):
                count = int(path.split("/")[2])
                size = int(path.split("/")[3])
                for i in range(count):
                    await ws.send(str(i).ljust(size, "."))
                # The pong comes after the client has read every message before the ping.
                await (await ws.ping())
                log("ponged")
                await ws.wait_closed()
            elif path == "/ping":
                await (await ws.ping(b"hi"))
                await ws.send("got pong")
                await ws.wait_closed()
            elif path == "/close":
                await ws.send("bye")
                await ws.close(1000)
        except websockets.ConnectionClosed:
            pass
        finally:
            log("close %s" % ws.close_code)

    async def main():
        plain = await websockets.serve(handler, "127.0.0.1", 0, max_size=None,
                                       process_request=process_request, ping_interval=None)
        print("ws", plain.sockets[0].getsockname()[1], flush=True)
        if cert:
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            context.load_cert_chain(cert, key)
            secure = await websockets.serve(handler, "127.0.0.1", 0, ssl=context, max_size=None,
                                            process_request=process_request, ping_interval=None)
            print("wss", secure.sockets[0].getsockname()[1], flush=True)
        watch_parent()
        await asyncio.Future()

    asyncio.run(main())


if __name__ == "__main__":
    if sys.argv[1] == "http":
        run_http()
    else:
        run_ws(*sys.argv[2:])
