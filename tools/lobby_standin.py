#!/usr/bin/python3
"""A stand-in for the lobby service on 127.0.0.1, for the lobby client's tests and for trying the
client by hand. It answers the lobby's HTTP paths and, on the same port, the upgrades of its
WebSocket paths (websockets' sans-I/O connection makes the frames); a second port speaks TLS.

  lobby_standin.py [--log FILE] [--cert CERT --key KEY]

The first two lines on stdout name the ports ("http PORT", "https PORT"). Without a certificate
a self-signed one is made for the run. It serves until killed, or, when stdin is a pipe, until
that pipe closes (so it ends with the test that started it).

Every request and WebSocket message received is logged as one JSON line (to FILE, and kept for
GET /standin/log). Paths under /standin/ steer it; the lobby client never uses them:

  POST /standin/set     {"online": reply, "turn": reply, "players": n, "codes": [...],
                         "keys": [...]} replaces what those paths answer, and the next room
                         codes and keys handed out
  POST /standin/script  {"path": p, "times": n (default 1, 0 for always), then any of
                         "status": s, "body": text, "json": value, "delay_ms": ms,
                         "fault": "reset" | "cut" | "refuse" | "hang" | "close_early" |
                                  "drop" | "silence",
                         "send": [{"text": t} | {"binary_hex": h}, ...]}
                        scripts the next answers of a path: HTTP paths answer the status and
                        body (or reset the connection, or cut the body short); WebSocket paths
                        refuse the upgrade with the status, never answer it, close at once,
                        drop the connection without a close frame, stay silent, or send the
                        given messages once open
  GET  /standin/log     the log so far, as a JSON array
  POST /standin/clear   empties the log and the scripts
"""
import asyncio
from http import HTTPStatus
import json
import os
import socket
import ssl
import stat
import struct
import subprocess
import sys
import tempfile
import threading
import time

from websockets.frames import Opcode
from websockets.server import ServerConnection


# ---------------------------------------------------------------------------------------------
# State

class Lobby:
    def __init__(self, log_path):
        self.log_path = log_path
        self.log = []
        self.scripts = {}
        self.online = {"features": {"watch": True}, "rooms": [], "you": "EU"}
        self.turn = {"country": "DE", "servers": []}
        self.players = 0
        self.codes = []
        self.keys = []

    def record(self, entry):
        entry = dict(entry, t=round(time.time(), 3))
        self.log.append(entry)
        if self.log_path:
            with open(self.log_path, "a") as f:
                f.write(json.dumps(entry) + "\n")

    def take_script(self, path):
        queue = self.scripts.get(path)
        if not queue:
            return None
        script = queue[0]
        if script.get("times", 1) > 0:
            script["times"] = script.get("times", 1) - 1
            if script["times"] == 0:
                queue.pop(0)
        return script

    def control(self, method, path, body):
        if method == "GET" and path == "/standin/log":
            return 200, self.log
        if method != "POST":
            return 405, {"error": "method not allowed"}
        try:
            value = json.loads(body or "{}")
        except ValueError:
            return 400, {"error": "bad request"}
        if path == "/standin/set":
            for key in ("online", "turn", "players", "codes", "keys"):
                if key in value:
                    setattr(self, key, value[key])
            return 200, {"ok": True}
        if path == "/standin/script":
            if not isinstance(value.get("path"), str):
                return 400, {"error": "bad request"}
            self.scripts.setdefault(value["path"], []).append(value)
            return 200, {"ok": True}
        if path == "/standin/clear":
            self.log.clear()
            self.scripts.clear()
            return 200, {"ok": True}
        return 404, {"error": "not found"}


# ---------------------------------------------------------------------------------------------
# The lobby's answers

WEBSOCKET_PATHS = {"/v1/room/ws"}


def lobby_answer(lobby, method, path, request_json):
    """The status and JSON value the lobby answers a request with."""
    routes = {
        ("POST", "/v1/turn"): lambda: (200, lobby.turn),
        ("GET", "/v1/online"): lambda: (200, lobby.online),
        ("POST", "/v1/random/count"): lambda: (200, {"players": lobby.players}),
        ("POST", "/v1/close"): lambda: (200, {"ok": True}),
        ("POST", "/v1/random/leave"): lambda: (200, {"ok": True}),
    }
    route = routes.get((method, path))
    if route is None:
        known = any(p == path for _, p in routes)
        return (405, {"error": "method not allowed"}) if known else (404, {"error": "not found"})
    if method == "POST" and not isinstance(request_json, dict):
        return 400, {"error": "bad request"}
    return route()


# ---------------------------------------------------------------------------------------------
# HTTP

REASONS = {200: "OK", 400: "Bad Request", 403: "Forbidden", 404: "Not Found",
           405: "Method Not Allowed", 409: "Conflict", 429: "Too Many Requests",
           500: "Internal Server Error", 502: "Bad Gateway", 503: "Service Unavailable"}


def response_bytes(status, body, extra_headers=(), length=None):
    head = "HTTP/1.1 %d %s\r\n" % (status, REASONS.get(status, "Status"))
    head += "Content-Type: application/json\r\n"
    head += "Content-Length: %d\r\n" % (len(body) if length is None else length)
    for name, value in extra_headers:
        head += "%s: %s\r\n" % (name, value)
    return head.encode("latin-1") + b"\r\n" + body


async def read_request(reader):
    """The raw head, request line, headers (lower-case names) and body; None at the end."""
    try:
        raw_head = await reader.readuntil(b"\r\n\r\n")
    except (asyncio.IncompleteReadError, asyncio.LimitOverrunError, ConnectionError):
        return None
    lines = raw_head.decode("latin-1").split("\r\n")
    parts = lines[0].split(" ")
    if len(parts) != 3:
        return None
    headers = {}
    for line in lines[1:]:
        if ":" in line:
            name, _, value = line.partition(":")
            headers[name.strip().lower()] = value.strip()
    body = b""
    length = int(headers.get("content-length", "0") or "0")
    if length > 0:
        try:
            body = await reader.readexactly(length)
        except (asyncio.IncompleteReadError, ConnectionError):
            return None
    return raw_head, parts[0], parts[1], headers, body


def reset(writer):
    sock = writer.get_extra_info("socket")
    if sock is not None:
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    writer.transport.abort()


async def serve_connection(lobby, reader, writer):
    try:
        while True:
            request = await read_request(reader)
            if request is None:
                break
            raw_head, method, target, headers, body = request
            path, _, query = target.partition("?")
            if path.startswith("/standin/"):
                status, value = lobby.control(method, path, body.decode("utf-8", "replace"))
                writer.write(response_bytes(status, json.dumps(value).encode()))
                await writer.drain()
            elif path in WEBSOCKET_PATHS and headers.get("upgrade", "").lower() == "websocket":
                await serve_websocket(lobby, reader, writer, raw_head, path, query)
                return
            elif not await serve_http(lobby, writer, method, path, query, body):
                return
            if headers.get("connection", "").lower() == "close":
                break
    except ConnectionError:
        pass
    finally:
        writer.close()


async def serve_http(lobby, writer, method, path, query, body):
    """Answers one request; False when the connection must end."""
    text = body.decode("utf-8", "replace")
    try:
        request_json = json.loads(text) if text else None
    except ValueError:
        request_json = None
    lobby.record({"kind": "http", "method": method, "path": path, "query": query, "body": text,
                  "json": request_json})
    script = lobby.take_script(path)
    if script and script.get("delay_ms"):
        await asyncio.sleep(script["delay_ms"] / 1000)
    if script and script.get("fault") == "reset":
        reset(writer)
        return False
    if script and ("status" in script or "body" in script or "json" in script):
        status = script.get("status", 200)
        if "body" in script:
            answer = script["body"].encode()
        else:
            answer = json.dumps(script.get("json", {})).encode()
    else:
        status, value = lobby_answer(lobby, method, path, request_json)
        answer = json.dumps(value).encode()
    if script and script.get("fault") == "cut":
        # The head promises the whole body; half of it comes, then the connection ends.
        writer.write(response_bytes(status, answer[:len(answer) // 2], length=len(answer)))
        await writer.drain()
        return False
    writer.write(response_bytes(status, answer))
    await writer.drain()
    return True


# ---------------------------------------------------------------------------------------------
# WebSocket

async def serve_websocket(lobby, reader, writer, raw_head, path, query):
    script = lobby.take_script(path) or {}
    fault = script.get("fault")
    lobby.record({"kind": "ws_upgrade", "path": path, "query": query})
    connection = ServerConnection(max_size=None)
    connection.receive_data(raw_head)
    request = connection.events_received()[0]
    if script.get("delay_ms"):
        await asyncio.sleep(script["delay_ms"] / 1000)
    if fault == "hang":
        await reader.read()
        return
    if fault == "refuse":
        response = connection.reject(HTTPStatus(script.get("status", 403)), "no room here\n")
        connection.send_response(response)
        writer.write(b"".join(connection.data_to_send()))
        await writer.drain()
        return
    connection.send_response(connection.accept(request))

    async def flush():
        for data in connection.data_to_send():
            if data:
                writer.write(data)
            else:
                writer.write_eof() if writer.can_write_eof() else None
        await writer.drain()

    await flush()
    if fault == "drop":
        reset(writer)
        return
    if fault == "close_early":
        connection.send_close(1000, "bye")
        await flush()
    for message in script.get("send", []):
        if "text" in message:
            connection.send_text(message["text"].encode())
        else:
            connection.send_binary(bytes.fromhex(message.get("binary_hex", "")))
    await flush()
    while True:
        data = await reader.read(65536)
        if not data:
            break
        try:
            connection.receive_data(data)
        except EOFError:
            break
        for frame in connection.events_received():
            if frame.opcode == Opcode.TEXT:
                lobby.record({"kind": "ws_text", "path": path, "data": frame.data.decode("utf-8", "replace")})
            elif frame.opcode == Opcode.BINARY:
                lobby.record({"kind": "ws_binary", "path": path, "size": len(frame.data),
                              "hex": frame.data[:64].hex()})
            elif frame.opcode == Opcode.CLOSE:
                lobby.record({"kind": "ws_close", "path": path, "code": connection.close_code})
        if fault == "silence":
            # Nothing goes back, not even the pongs or the answer to a close.
            connection.data_to_send()
            continue
        await flush()
        if connection.close_expected() and not connection.data_to_send():
            break


# ---------------------------------------------------------------------------------------------
# Start-up

def certificate(args):
    if "--cert" in args and "--key" in args:
        return args[args.index("--cert") + 1], args[args.index("--key") + 1]
    folder = tempfile.mkdtemp(prefix="lobby-standin-")
    cert, key = os.path.join(folder, "cert.pem"), os.path.join(folder, "key.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                    "-nodes", "-keyout", key, "-out", cert, "-days", "2", "-subj", "/CN=localhost",
                    "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1"],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return cert, key


def watch_parent():
    # A test that started us may die without stopping us: its end of our stdin closing says so.
    if not stat.S_ISFIFO(os.fstat(0).st_mode):
        return

    def wait():
        sys.stdin.read()
        os._exit(0)
    threading.Thread(target=wait, daemon=True).start()


async def main(args):
    log_path = args[args.index("--log") + 1] if "--log" in args else None
    lobby = Lobby(log_path)
    cert, key = certificate(args)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)

    async def handle(reader, writer):
        await serve_connection(lobby, reader, writer)

    plain = await asyncio.start_server(handle, "127.0.0.1", 0)
    secure = await asyncio.start_server(handle, "127.0.0.1", 0, ssl=context)
    print("http", plain.sockets[0].getsockname()[1], flush=True)
    print("https", secure.sockets[0].getsockname()[1], flush=True)
    watch_parent()
    await asyncio.Future()


if __name__ == "__main__":
    try:
        asyncio.run(main(sys.argv[1:]))
    except KeyboardInterrupt:
        pass
