#!/usr/bin/python3
"""A stand-in for the lobby service on 127.0.0.1, for the lobby client's tests and for trying the
client by hand. It answers the lobby's HTTP paths and, on the same port, the upgrades of its
WebSocket paths (websockets' sans-I/O connection makes the frames); a second port speaks TLS.

  lobby_standin.py [--log FILE] [--cert CERT --key KEY]

The first two lines on stdout name the ports ("http PORT", "https PORT"). Without a certificate
a self-signed one is made for the run. It serves until killed, or, when stdin is a pipe, until
that pipe closes (so it ends with the test that started it).

Rooms and the random queue live in memory: /v1/host (a "want" code with its old "key" takes
the room back), /v1/reopen, /v1/join (a busy room's line with "queue":true answers 409 with
"queued" and "of"), /v1/wait, /v1/random, /v1/random/wait and /v1/random/leave (the one who
searched first hosts), /v1/peek, /v1/hold, /v1/close and the room socket /v1/room/ws, which
pushes the room's state ("guest" once someone joined) or {"error":"no_room"}. Refusals carry
the lobby's words: "no_room", "full", "version" with "host_version", "rom", "game", "busy".

Watching: the host feeds a match under its watch code and key (/v1/watch/start and /push, or
binary pushes on the feed socket /v1/watch/feed, answered with "ok", "has", "watchers", "every"
and "snap"; snapshot pieces to POST /v1/watch/snap, joined once all have come); player 2 asks
/v1/watch/count; a watcher asks /v1/watch/seen, GETs the start, the frames and the snapshot,
and takes the live frames on the socket /v1/watch/ws or the streamed GET /v1/watch/live
(u32 length-prefixed frames messages, with empty records to keep it alive). The messages are
read and written with spectate_messages.py.

Every request and WebSocket message received is logged as one JSON line (to FILE, and kept for
GET /standin/log). Paths under /standin/ steer it; the lobby client never uses them:

  POST /standin/set     {"online": reply, "turn": reply, "players": n, "codes": [...],
                         "keys": [...], "wait_ms": ms, "busy": bool, "watchable": bool,
                         "hold_frames": bool, "every": ms}
                         replaces what those paths answer, the next room codes and keys
                         handed out, how long the long polls hold back (20000), whether the
                         random queue answers 429 "busy", what /v1/peek says of a
                         playing room's "watch", whether a watcher gets no frames while a
                         snapshot of its match is wanted or on its way, and the feed's "every"
  POST /standin/script  {"path": p, "times": n (default 1, 0 for always), then any of
                         "status": s, "body": text, "json": value, "delay_ms": ms,
                         "fault": "reset" | "cut" | "refuse" | "hang" | "close_early" |
                                  "drop" | "silence",
                         "send": [{"text": t} | {"binary_hex": h}, ...]}
                        scripts the next answers of a path: HTTP paths answer the status and
                        body (or reset the connection, or cut the body short); WebSocket paths
                        refuse the upgrade with the status, never answer it, close at once,
                        drop the connection without a close frame, stay silent, or send the
                        given messages once open; "/v1/watch/feed/answer" scripts the
                        feed socket's next answers to pushes ("json", "body", "delay_ms")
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

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import spectate_messages as messages  # noqa: E402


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
        self.wait_ms = 20000  # how long /v1/wait and /v1/random/wait hold an answer back
        self.busy = False  # the random queue answers 429 "busy"
        self.watchable = False  # what /v1/peek says of a playing room
        self.rooms = {}
        self.searchers = {}  # ticket -> Searcher, until its answer was taken or it left
        self.watches = {}  # watch code -> Watch
        self.hold_frames = False  # no frames to a watcher while its match's snapshot is wanted
        self.every = 200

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
            for key in ("online", "turn", "players", "codes", "keys", "wait_ms", "busy", "watchable",
                        "hold_frames", "every"):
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
            self.rooms.clear()
            self.searchers.clear()
            self.watches.clear()
            self.hold_frames, self.every = False, 200
            self.codes, self.keys = [], []
            self.wait_ms, self.busy, self.watchable = 20000, False, False
            return 200, {"ok": True}
        return 404, {"error": "not found"}


# ---------------------------------------------------------------------------------------------
# The lobby's answers

WEBSOCKET_PATHS = {"/v1/room/ws", "/v1/watch/feed", "/v1/watch/ws"}

CODE_LETTERS = "ABCDEFGHJKMNPQRSTUVWXYZ23456789"


class Room:
    def __init__(self, code, key, host, random_room=False):
        self.code = code
        self.key = key
        self.host = host  # the host's listing body
        self.token = os.urandom(8).hex()
        self.wid = "".join(CODE_LETTERS[b % len(CODE_LETTERS)] for b in os.urandom(6))
        self.wkey = os.urandom(16).hex()
        self.persist = bool(host.get("persist")) and not random_room
        self.random = random_room
        self.guest = None  # what /v1/wait and the room socket say of the player who joined
        self.line = []  # names waiting in the room's line, first in line first
        self.sockets = []  # asyncio queues of the room's open WebSockets
        self.changed = asyncio.Event()

    def state(self):
        value = {"code": self.code, "line": len(self.line)}
        if self.guest is not None:
            value["guest"] = self.guest
        return value

    def notify(self):
        self.changed.set()
        self.changed = asyncio.Event()
        for queue in self.sockets:
            queue.put_nowait(json.dumps(self.state()))


def new_code(lobby):
    while True:
        code = lobby.codes.pop(0) if lobby.codes else "".join(
            CODE_LETTERS[b % len(CODE_LETTERS)] for b in os.urandom(6))
        if code not in lobby.rooms:
            return code


def new_key(lobby):
    return lobby.keys.pop(0) if lobby.keys else os.urandom(16).hex()


def listed_as(body):
    return {"room": body.get("room", "") if isinstance(body.get("room"), str) else "",
            "name": body.get("name", "")}


def host_answer(room):
    return {"code": room.code, "key": room.key, "token": room.token, "persist": room.persist,
            "listed_as": listed_as(room.host), "wid": room.wid, "wkey": room.wkey}


def seat(room, body):
    """`body` joins `room` as its guest; the guest's answer."""
    room.guest = {"name": body.get("name", ""), "country": "FR", "them": body.get("version", ""),
                  "as": room.host.get("version", ""), "relay": body.get("relay", ""),
                  "cands": body.get("cands", [])}
    room.notify()
    return {"token": room.token, "code": room.code, "name": room.host.get("name", ""),
            "country": "DE", "wid": room.wid, "them": room.host.get("version", ""),
            "as": room.host.get("version", ""), "relay": room.host.get("relay", ""),
            "cands": room.host.get("cands", [])}


def mismatch(host, body):
    """The error of a player whose game, files or version cannot meet the host's; None when they fit."""
    if body.get("game") != host.get("game"):
        return {"error": "game"}
    if body.get("content") != host.get("content"):
        return {"error": "rom"}
    if body.get("version") != host.get("version") and body.get("version") not in host.get("accepts", []):
        return {"error": "version", "host_version": host.get("version", "")}
    return None


def owned_room(lobby, request):
    room = lobby.rooms.get(request.get("code"))
    return room if room is not None and request.get("key") == room.key else None


async def host(lobby, request):
    want, key = request.get("want"), request.get("key")
    room = lobby.rooms.get(want) if isinstance(want, str) else None
    if room is not None and key == room.key:
        # The same host takes its room back (a reopening that the lobby had forgotten, or the
        # next match of a room that persists): the seat is free again, the line stays.
        line = room.line
        room = Room(room.code, room.key, request)
        room.line = line
    else:
        code = want if isinstance(want, str) and len(want) == 6 and want not in lobby.rooms and \
            all(c in CODE_LETTERS for c in want) else new_code(lobby)
        room = Room(code, new_key(lobby), request)
    old = lobby.rooms.get(room.code)
    if old is not None:
        room.sockets = old.sockets
    lobby.rooms[room.code] = room
    return 200, host_answer(room)


async def reopen(lobby, request):
    room = owned_room(lobby, request)
    if room is None:
        return 404, {"error": "no_room"}
    room.guest = None
    room.token = os.urandom(8).hex()
    room.notify()
    return 200, host_answer(room)


async def join(lobby, request):
    room = lobby.rooms.get(request.get("code"))
    if room is None or room.random:
        return 404, {"error": "no_room"}
    refusal = mismatch(room.host, request)
    if refusal is not None:
        return 400, refusal
    name = request.get("name", "")
    if room.guest is not None or (room.line and room.line[0] != name):
        if not request.get("queue"):
            return 409, {"error": "full"}
        if name not in room.line:
            room.line.append(name)
        return 409, {"queued": room.line.index(name) + 1, "of": len(room.line)}
    if room.line and room.line[0] == name:
        room.line.pop(0)
    return 200, seat(room, request)


async def wait_for(event_source, ready, wait_ms):
    """Waits until `ready()` holds or `wait_ms` passed, waking on each change."""
    deadline = time.monotonic() + wait_ms / 1000
    while not ready():
        left = deadline - time.monotonic()
        if left <= 0:
            return False
        try:
            await asyncio.wait_for(event_source().wait(), left)
        except asyncio.TimeoutError:
            return ready()
    return True


async def wait(lobby, request):
    room = owned_room(lobby, request)
    if room is None:
        return 404, {"error": "no_room"}
    await wait_for(lambda: room.changed, lambda: room.guest is not None or lobby.rooms.get(room.code) is not room,
                   lobby.wait_ms)
    if lobby.rooms.get(room.code) is not room:
        return 404, {"error": "no_room"}
    return 200, room.state()


class Searcher:
    def __init__(self, ticket, body):
        self.ticket = ticket
        self.body = body
        self.answer = None  # the role it was given, once paired
        self.paired = asyncio.Event()


def pair(lobby, first, second):
    """`first` (searching longer) hosts, `second` joins."""
    room = Room(new_code(lobby), new_key(lobby), first.body, random_room=True)
    lobby.rooms[room.code] = room
    second.answer = dict(seat(room, second.body), role="guest", code=room.code)
    first.answer = dict(host_answer(room), role="host", name=second.body.get("name", ""), country="FR",
                        them=second.body.get("version", ""), **{"as": first.body.get("version", "")})
    first.paired.set()
    second.paired.set()


def searching(lobby, searcher):
    return {"ticket": searcher.ticket,
            "players": sum(1 for other in lobby.searchers.values() if other.answer is None)}


def taken(lobby, searcher):
    """A paired searcher's answer; its ticket is done with."""
    lobby.searchers.pop(searcher.ticket, None)
    return 200, searcher.answer


async def random_search(lobby, request, ticket=None):
    if lobby.busy:
        return 429, {"error": "busy"}
    if ticket is None:
        searcher = Searcher(os.urandom(8).hex(), request)
        lobby.searchers[searcher.ticket] = searcher
        for other in list(lobby.searchers.values()):
            if other is not searcher and other.answer is None and mismatch(other.body, request) is None:
                pair(lobby, other, searcher)
                return taken(lobby, searcher)
        return 200, searching(lobby, searcher)
    searcher = lobby.searchers.get(ticket)
    if searcher is None:
        return 404, {"error": "no_ticket"}
    searcher.body = request
    try:
        await asyncio.wait_for(searcher.paired.wait(), lobby.wait_ms / 1000)
    except asyncio.TimeoutError:
        return 200, searching(lobby, searcher)
    return taken(lobby, searcher)


async def random_leave(lobby, request):
    lobby.searchers.pop(request.get("ticket"), None)
    return 200, {"ok": True}


async def close(lobby, request):
    room = owned_room(lobby, request)
    if room is not None:
        del lobby.rooms[room.code]
        room.notify()
        for queue in room.sockets:
            queue.put_nowait(json.dumps({"error": "no_room"}))
    return 200, {"ok": True}


async def peek(lobby, request):
    room = lobby.rooms.get(request.get("code"))
    if room is None:
        return 404, {"error": "no_room"}
    return 200, {"state": "playing" if room.guest is not None else "open", "watch": lobby.watchable}


async def hold(lobby, request):
    room = owned_room(lobby, request)
    if room is None:
        return 404, {"error": "no_room"}
    return 200, {"queue": len(room.line)}


async def lobby_answer(lobby, method, path, request_json):
    """The status and JSON value the lobby answers a request with."""
    fixed = {
        ("POST", "/v1/turn"): lambda: (200, lobby.turn),
        ("GET", "/v1/online"): lambda: (200, lobby.online),
        ("POST", "/v1/random/count"): lambda: (200, {"players": lobby.players}),
    }
    rooms = {
        "/v1/host": host, "/v1/reopen": reopen, "/v1/join": join, "/v1/wait": wait,
        "/v1/random": random_search, "/v1/random/leave": random_leave, "/v1/close": close,
        "/v1/peek": peek, "/v1/hold": hold,
    }
    if (method, path) in fixed:
        route = fixed[(method, path)]
    elif path == "/v1/random/wait" and method == "POST":
        route = None
    elif path in rooms and method == "POST":
        route = None
    else:
        known = any(p == path for _, p in fixed) or path in rooms or path == "/v1/random/wait"
        return (405, {"error": "method not allowed"}) if known else (404, {"error": "not found"})
    if method == "POST" and not isinstance(request_json, dict):
        return 400, {"error": "bad request"}
    if route is not None:
        return route()
    if path == "/v1/random/wait":
        ticket = request_json.get("ticket")
        if not isinstance(ticket, str):
            return 400, {"error": "bad request"}
        return await random_search(lobby, request_json, ticket)
    return await rooms[path](lobby, request_json)


# ---------------------------------------------------------------------------------------------
# Watching

class Match:
    def __init__(self, start):
        self.id = start["match_id"]
        self.start_message = None
        self.inputs = []  # flat: side 1, side 2 per frame
        self.marks = {}
        self.scores = [0] * 5
        self.ended = False
        self.snap_wanted = False  # a watcher asked for a snapshot that isn't here yet
        self.snap_told = False  # the host was told so
        self.snap_frame = -1
        self.pieces = {}
        self.snapshot = None  # the joined type 5 message
        self.snap_taken = False  # a watcher downloaded it

    def frames(self):
        return len(self.inputs) // 2


class Watch:
    def __init__(self, code, key):
        self.code = code
        self.key = key
        self.matches = {}
        self.current = None  # the newest match's id
        self.seen = {}  # watcher id -> time last seen
        self.changed = asyncio.Event()

    def watchers(self):
        now = time.time()
        return sum(1 for t in self.seen.values() if now - t < 30)

    def notify(self):
        self.changed.set()
        self.changed = asyncio.Event()


def fields_of(query):
    return dict(part.partition("=")[::2] for part in query.split("&") if part)


def fed_watch(lobby, fields):
    """The watch a host feeds, made on its first push; None when the key is not its key."""
    code, key = fields.get("w", ""), fields.get("k", "")
    watch = lobby.watches.get(code)
    if watch is None:
        watch = lobby.watches[code] = Watch(code, key)
    return watch if watch.key == key else None


def take_push(lobby, watch, data):
    """A start or frames push from the host; the JSON answer."""
    try:
        message = messages.read_message(data)
    except messages.Malformed:
        return 400, {"error": "bad"}
    answer = {"ok": True, "watchers": watch.watchers(), "every": lobby.every}
    if message["type"] == messages.START:
        match = watch.matches.get(message["match_id"])
        if match is None:
            match = watch.matches[message["match_id"]] = Match(message)
        match.start_message = bytes(data)
        watch.current = match.id
        answer["has"] = match.frames()
    elif message["type"] == messages.PUSH:
        match = watch.matches.get(message["match_id"])
        if match is None:
            answer["has"] = -1
            return 200, answer
        first, inputs = message["first"], message["inputs"]
        if first <= match.frames():
            match.inputs.extend(inputs[2 * (match.frames() - first):])
        for frame, hash_value in message["marks"]:
            match.marks[frame] = hash_value
        match.scores = message["scores"]
        match.ended = bool(match.scores[4] & 1)
        answer["has"] = match.frames()
    else:
        return 400, {"error": "bad"}
    match = watch.matches.get(message["match_id"])
    if match is not None and match.snap_wanted and not match.snap_told and not match.pieces:
        answer["snap"] = True
        match.snap_told = True
    watch.notify()
    return 200, answer


# A host's hash mark reaches the lobby some frames after its frame (the host hashes over several
# frames and pushes every period), so a watcher at the live edge already holds that frame when the
# mark comes. It still checks every mark it hasn't played, and it plays up to 8 s behind the frames
# it holds: the frames message carries the marks of the 10 s before its first frame too.
MARKS_BEFORE_FIRST = 600


def frames_message(watch, match, first):
    first = min(first, match.frames())
    end = min(first + messages.MAX_WATCH_FRAMES, match.frames())
    marks = sorted((f, h) for f, h in match.marks.items() if first - MARKS_BEFORE_FIRST <= f <= end)
    state = 2 if match.ended else 1
    return messages.write_watch_frames(match.id, state, match.frames(), watch.watchers(), match.scores, first,
                                       match.inputs[2 * first:2 * end], marks)


def holding_frames(lobby, match):
    """With "hold_frames", a watcher that asked for a snapshot gets no frames until it has it."""
    wanted = match.snap_wanted or bool(match.pieces) or match.snapshot is not None
    return lobby.hold_frames and wanted and not match.snap_taken


def watch_answer(lobby, method, path, query, body):
    """The status and body bytes of a watch path; None for the other paths."""
    fields = fields_of(query)
    code = fields.get("w", "")
    as_json = lambda status, value: (status, json.dumps(value).encode())
    if path in ("/v1/watch/start", "/v1/watch/push") and method == "POST":
        watch = fed_watch(lobby, fields)
        if watch is None:
            return as_json(403, {"error": "key"})
        return as_json(*take_push(lobby, watch, body))
    if path == "/v1/watch/snap" and method == "POST":
        watch = fed_watch(lobby, fields)
        match = watch.matches.get(int(fields.get("m", "0"), 16)) if watch else None
        if match is None:
            return as_json(404, {"error": "no_match"})
        frame, index, count = int(fields.get("f", "0")), int(fields.get("i", "0")), int(fields.get("n", "0"))
        if frame != match.snap_frame:
            match.snap_frame, match.pieces = frame, {}
        match.pieces[index] = bytes(body)
        if count > 0 and len(match.pieces) == count:
            match.snapshot = b"".join(match.pieces[i] for i in range(count))
            match.pieces = {}
            match.snap_wanted = match.snap_told = False
        return as_json(200, {"ok": True})
    watch = lobby.watches.get(code)
    if path == "/v1/watch/count" and method == "GET":
        return as_json(200, {"watchers": watch.watchers() if watch else 0})
    if path == "/v1/watch/seen" and method == "POST":
        if watch is None or watch.current is None:
            return as_json(404, {"error": "none"})
        watch.seen[fields.get("s", "")] = time.time()
        return as_json(200, {"live": True, "watchers": watch.watchers(), "random": False,
                             "match": "%016x" % watch.current})
    match = watch.matches.get(int(fields.get("m", "0") or "0", 16)) if watch else None
    if path in ("/v1/watch/start", "/v1/watch/frames", "/v1/watch/snap") and method == "GET" and match is None:
        return as_json(404, {"error": "no_match"})
    if path == "/v1/watch/start" and method == "GET":
        return 200, match.start_message
    if path == "/v1/watch/frames" and method == "GET":
        first = int(fields.get("from", "0"))
        if holding_frames(lobby, match):
            first = match.frames() + 1  # nothing yet
        return 200, frames_message(watch, match, first)
    if path == "/v1/watch/snap" and method == "GET":
        if "f" in fields:
            if match.snapshot is None or int(fields["f"]) != match.snap_frame:
                return as_json(404, {"error": "no_snap"})
            match.snap_taken = True
            watch.notify()
            return 200, match.snapshot
        if match.snapshot is not None:
            return as_json(200, {"frame": match.snap_frame, "pending": False})
        if not match.pieces:
            match.snap_wanted = True
        return as_json(200, {"frame": match.snap_frame, "pending": True})
    return None


async def serve_live(lobby, writer, fields):
    """The streamed GET: frames messages as they come, an empty record every second."""
    watch = lobby.watches.get(fields.get("w", ""))
    match = watch.matches.get(int(fields.get("m", "0") or "0", 16)) if watch else None
    if match is None:
        writer.write(response_bytes(404, json.dumps({"error": "no_match"}).encode()))
        await writer.drain()
        return
    head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nTransfer-Encoding: chunked\r\n\r\n"
    writer.write(head.encode("latin-1"))
    sent = int(fields.get("from", "0"))

    async def chunk(data):
        writer.write(b"%x\r\n" % len(data) + data + b"\r\n")
        await writer.drain()

    while True:
        if holding_frames(lobby, match):
            sent = min(sent, match.frames())
        elif sent < match.frames():
            message = frames_message(watch, match, sent)
            await chunk(struct.pack("<I", len(message)) + message)
            sent = min(sent + messages.MAX_WATCH_FRAMES, match.frames())
            continue
        if match.ended and sent >= match.frames() or watch.current != match.id:
            message = frames_message(watch, match, sent)
            await chunk(struct.pack("<I", len(message)) + message)
            await chunk(b"")
            return
        await chunk(struct.pack("<I", 0))
        try:
            await asyncio.wait_for(watch.changed.wait(), 1.0)
        except asyncio.TimeoutError:
            pass


async def watch_socket_pushes(lobby, fields, pushes, stop):
    """The watcher socket's messages: frames as they come and the watch's count when it moves."""
    watch = lobby.watches.get(fields.get("w", ""))
    match = watch.matches.get(int(fields.get("m", "0") or "0", 16)) if watch else None
    if match is None:
        pushes.put_nowait(("text", json.dumps({"error": "no_match"})))
        return
    sent = int(fields.get("from", "0"))
    watch.seen[fields.get("s", "")] = time.time()
    pushes.put_nowait(("text", json.dumps({"watchers": watch.watchers(), "random": False,
                                           "match": "%016x" % watch.current})))
    last_sent = False
    while not stop.is_set():
        if watch.current != match.id:
            # The players' next match: the watcher follows it on a socket of its own.
            pushes.put_nowait(("text", json.dumps({"match": "%016x" % watch.current})))
            return
        if not holding_frames(lobby, match) and sent < match.frames():
            pushes.put_nowait(("binary", frames_message(watch, match, sent)))
            sent = min(sent + messages.MAX_WATCH_FRAMES, match.frames())
            continue
        if match.ended and sent >= match.frames() and not last_sent:
            pushes.put_nowait(("binary", frames_message(watch, match, sent)))
            last_sent = True
        try:
            await asyncio.wait_for(watch.changed.wait(), 1.0)
        except asyncio.TimeoutError:
            pass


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
    watching = path.startswith("/v1/watch/")
    text = body.decode("utf-8", "replace") if not watching else ""
    try:
        request_json = json.loads(text) if text else None
    except ValueError:
        request_json = None
    entry = {"kind": "http", "method": method, "path": path, "query": query, "body": text, "json": request_json}
    if watching:
        entry.update(size=len(body), hex=body[:64].hex())
    lobby.record(entry)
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
    elif path == "/v1/watch/live" and method == "GET":
        await serve_live(lobby, writer, fields_of(query))
        return False
    elif watching and (watched := watch_answer(lobby, method, path, query, body)) is not None:
        status, answer = watched
    else:
        status, value = await lobby_answer(lobby, method, path, request_json)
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
    # The room socket: the room's state at once and after every change, or "no_room". The
    # watcher socket: the match's frames as they come. The feed socket answers each push.
    pushes = asyncio.Queue()
    room = None
    fields = fields_of(query)
    feed = fed_watch(lobby, fields) if path == "/v1/watch/feed" else None
    stop_pushing = asyncio.Event()
    pusher = None
    if path == "/v1/watch/ws" and fault is None:
        pusher = asyncio.ensure_future(watch_socket_pushes(lobby, fields, pushes, stop_pushing))
    if path == "/v1/room/ws" and fault is None and not script.get("send"):
        fields = dict(part.partition("=")[::2] for part in query.split("&") if part)
        room = owned_room(lobby, fields)
        if room is None:
            pushes.put_nowait(json.dumps({"error": "no_room"}))
        else:
            room.sockets.append(pushes)
            pushes.put_nowait(json.dumps(room.state()))
    reading = asyncio.ensure_future(reader.read(65536))
    try:
        while True:
            pushing = asyncio.ensure_future(pushes.get())
            done, _ = await asyncio.wait({reading, pushing}, return_when=asyncio.FIRST_COMPLETED)
            if pushing in done:
                pushed = pushing.result()
                if isinstance(pushed, tuple) and pushed[0] == "binary":
                    connection.send_binary(pushed[1])
                else:
                    connection.send_text((pushed[1] if isinstance(pushed, tuple) else pushed).encode())
                await flush()
                if reading not in done:
                    continue
            else:
                pushing.cancel()
            data = reading.result()
            if not data:
                break
            reading = asyncio.ensure_future(reader.read(65536))
            if await websocket_frames(lobby, connection, data, path, fault, flush, feed, pushes):
                break
    finally:
        reading.cancel()
        stop_pushing.set()
        if pusher is not None:
            pusher.cancel()
        if room is not None and pushes in room.sockets:
            room.sockets.remove(pushes)


async def websocket_frames(lobby, connection, data, path, fault, flush, feed=None, pushes=None):
    """Takes what came in on a WebSocket; True when the connection is done."""
    try:
        connection.receive_data(data)
    except EOFError:
        return True
    for frame in connection.events_received():
        if frame.opcode == Opcode.TEXT:
            lobby.record({"kind": "ws_text", "path": path, "data": frame.data.decode("utf-8", "replace")})
        elif frame.opcode == Opcode.BINARY:
            lobby.record({"kind": "ws_binary", "path": path, "size": len(frame.data),
                          "hex": frame.data[:64].hex()})
            if path == "/v1/watch/feed" and fault != "silence":
                script = lobby.take_script("/v1/watch/feed/answer")
                if script and script.get("delay_ms"):
                    await asyncio.sleep(script["delay_ms"] / 1000)
                if script and "json" in script:
                    answer = script["json"]
                elif script and "body" in script:
                    pushes.put_nowait(script["body"])
                    continue
                elif feed is None:
                    answer = {"error": "key"}
                else:
                    answer = take_push(lobby, feed, frame.data)[1]
                pushes.put_nowait(json.dumps(answer))
        elif frame.opcode == Opcode.CLOSE:
            lobby.record({"kind": "ws_close", "path": path, "code": connection.close_code})
    if fault == "silence":
        # Nothing goes back, not even the pongs or the answer to a close.
        connection.data_to_send()
        return False
    await flush()
    return connection.close_expected() and not connection.data_to_send()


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
