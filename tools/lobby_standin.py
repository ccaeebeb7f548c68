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

Zavid 2 rooms: /v2/room/create and /v2/room/enter give members (16-hex ids, 32-hex keys; the
creator also an owner key, an enter with a kept "mid" and "mkey" comes "back"), each later
request carries them: /v2/room/poll, the operations /v2/room/ready, away, join_line,
leave_line, connecting, started, result and out, /v2/room/leave, and the owner's
/v2/room/settings and /v2/room/close (403 without the owner key). Each member gets its own view
of the room as "state", with a "seq" that grows with every change, in the replies and pushed on
its socket /v2/room/ws (which answers "ping" with "pong", {"op":"poll"} with the state, and the
operations, refused ones with {"error","op"}). The line moves on by itself: the first READY
member behind a free seat gets a ready check of the room's "ready_ms" (AWAY when it runs out,
out of the room with "why" "ready" after three); two seated members get a token, their roles,
sides, "as", "them", a "wkey" for the host and each other's addresses, and the table goes
CONNECTING, PLAYING once both said "started" (a void "connect" match, both AWAY, when that
takes longer than "room2_connect_ms"), DECIDED with the first "result": the winner holds the
table and its streak, the loser goes to the back of the line. Refusals: 404 "off" (with
"room2": false), "no_room", "not_member", "bad" (a code of the first system), 410 with "why",
412 "version" (with "host_version" and "update") and "room_version", 409 "full" (the rules'
"max"), 429 "busy".

Every request and WebSocket message received is logged as one JSON line (to FILE, and kept for
GET /standin/log). Paths under /standin/ steer it; the lobby client never uses them:

  POST /standin/set     {"online": reply, "turn": reply, "players": n, "codes": [...],
                         "keys": [...], "wait_ms": ms, "busy": bool, "watchable": bool,
                         "hold_frames": bool, "every": ms, "room2": bool,
                         "room2_ready_ms": ms, "room2_connect_ms": ms,
                         "room2_next_ms": ms, "room2_holder_seat_ms": ms}
                         replaces what those paths answer, the next room codes and keys
                         handed out, how long the long polls hold back (20000), whether the
                         random queue answers 429 "busy", what /v1/peek says of a
                         playing room's "watch", whether a watcher gets no frames while a
                         snapshot of its match is wanted or on its way, the feed's "every",
                         whether Zavid 2 runs, a new room's ready check, how long a
                         table may stay CONNECTING, how long after a match's end the
                         line's next ready check waits (0), and how long after CONNECTING
                         the holder's seat is kept out of its state (0): a slow next pair
                         and a holder that answers late
  POST /standin/room2   {"code": c, "name": n, "why": w} puts the room's members of that name
                         out for the reason w (all of them without "name")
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
        self.rooms2 = {}  # Zavid 2 rooms by code
        self.room2 = True  # Zavid 2 runs here; else its paths answer 404 "off"
        self.room2_ready_ms = 15000
        self.room2_connect_ms = 30000
        self.room2_next_ms = 0
        self.room2_holder_seat_ms = 0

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
                        "hold_frames", "every", "room2", "room2_ready_ms", "room2_connect_ms",
                        "room2_next_ms", "room2_holder_seat_ms"):
                if key in value:
                    setattr(self, key, value[key])
            return 200, {"ok": True}
        if path == "/standin/script":
            if not isinstance(value.get("path"), str):
                return 400, {"error": "bad request"}
            self.scripts.setdefault(value["path"], []).append(value)
            return 200, {"ok": True}
        if path == "/standin/room2":
            room = self.rooms2.get(value.get("code"))
            if room is None:
                return 404, {"error": "no_room"}
            for member in list(room.members.values()):
                if "name" not in value or member.name() == value["name"]:
                    room.put_out(member.mid, value.get("why", "gone"))
            room.changed()
            return 200, {"ok": True}
        if path == "/standin/clear":
            self.log.clear()
            self.rooms2.clear()
            self.room2, self.room2_ready_ms, self.room2_connect_ms = True, 15000, 30000
            self.room2_next_ms, self.room2_holder_seat_ms = 0, 0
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

WEBSOCKET_PATHS = {"/v1/room/ws", "/v1/watch/feed", "/v1/watch/ws", "/v2/room/ws"}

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
    if path.startswith("/v2/room/"):
        if method != "POST":
            return 405, {"error": "method not allowed"}
        if not isinstance(request_json, dict):
            return 400, {"error": "bad request"}
        return await room2_answer(lobby, path, request_json)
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
# Zavid 2 rooms

ROOM2_PATHS = {"/v2/room/create", "/v2/room/enter", "/v2/room/poll", "/v2/room/settings", "/v2/room/leave",
               "/v2/room/close"}
ROOM2_OPS = {"ready", "away", "join_line", "leave_line", "result", "started", "connecting", "out"}
ROOM2_RB = 6


def is_hex(text, length=0):
    return isinstance(text, str) and 0 < len(text) <= 64 and all(c in "0123456789abcdefABCDEF" for c in text) and \
        (length == 0 or len(text) == length)


class Member2:
    def __init__(self, room, body):
        self.mid = os.urandom(8).hex()
        self.mkey = os.urandom(16).hex()
        self.body = body  # the listing body of its create or enter
        self.ready = True
        self.watcher = False
        self.misses = 0  # ready checks it let pass
        room.order += 1
        self.order = room.order  # its place in the line: lower stands before

    def name(self):
        return self.body.get("name", "") if isinstance(self.body.get("name"), str) else ""

    def view(self):
        return {"name": self.name(), "country": "DE", "ready": self.ready}


class Room2:
    def __init__(self, lobby, body):
        self.code = new_code(lobby)
        self.owner_key = os.urandom(16).hex()
        self.wid = "".join(CODE_LETTERS[b % len(CODE_LETTERS)] for b in os.urandom(6))
        self.version = body.get("version", "")
        self.rb = body.get("rb", 0)
        rules = body.get("rules") if isinstance(body.get("rules"), dict) else {}
        self.rules = {k: rules.get(k, d) for k, d in
                      (("side", False), ("ostrel", False), ("custom", False), ("max", 0), ("stage", True),
                       ("change", False))}
        self.name = body.get("room", "") if isinstance(body.get("room"), str) else ""
        self.listed = bool(body.get("listed"))
        self.ready_ms = lobby.room2_ready_ms
        self.order = 0
        self.members = {}  # mid -> Member2
        self.removed = {}  # mid -> the reason its member was put out with
        self.seq = 0
        self.seats = {"a": None, "b": None}  # mids
        self.phase = "READY"
        self.n = 0
        self.streak = 0
        self.holder = ""
        self.token = ""
        self.wkey = ""
        self.started = set()  # seats that said "started" for match n
        self.last = None
        self.check = None  # [mid, deadline (monotonic s)] of the running ready check
        self.sockets = {}  # mid -> list of asyncio queues
        self.connecting_since = 0.0
        self.lobby = lobby
        self.next_at = 0.0  # no ready check before this (monotonic s), after a match's end
        self.holder_seat_held = False  # the holder's seat is still kept out of its state

    def line(self):
        seated = set(self.seats.values())
        return sorted((m for m in self.members.values() if not m.watcher and m.mid not in seated),
                      key=lambda m: m.order)

    def side_of(self, mid):
        for side, seated in self.seats.items():
            if seated == mid:
                return side
        return ""

    def state(self, mid):
        member = self.members.get(mid)
        line = self.line()
        table = {"phase": self.phase, "streak": self.streak, "holder": self.holder, "n": self.n}
        for side, seated in self.seats.items():
            if seated in self.members:
                table[side] = self.members[seated].view()
        if self.last is not None:
            table["last"] = self.last
        if self.phase in ("CONNECTING", "PLAYING", "DECIDED") and self.holder in self.seats and \
                self.seats[self.holder] in self.members:
            table["match"] = {"n": self.n, "streak": self.streak,
                              "holder": self.members[self.seats[self.holder]].name()}
        you = {"pos": 0, "watcher": False, "ready": True}
        if member is not None:
            you["watcher"] = member.watcher
            you["ready"] = member.ready
            you["side"] = self.side_of(mid)
            if member in line:
                you["pos"] = line.index(member) + 1
            side = self.side_of(mid)
            other = self.members.get(self.seats["b" if side == "a" else "a"]) if side else None
            if side and other is not None and self.token and not (self.holder_seat_held and side == self.holder):
                you["seat"] = {"token": self.token, "role": "host" if side == "a" else "guest", "side": side,
                               "as": self.version, "them": other.body.get("version", ""),
                               "wkey": self.wkey if side == "a" else "", "n": self.n,
                               "peer": dict(other.view(), cands=other.body.get("cands", []),
                                            relay=other.body.get("relay", ""))}
        value = {"seq": self.seq, "room": {"name": self.name, "listed": self.listed, "ready_ms": self.ready_ms,
                                           "rules": self.rules},
                 "table": table, "you": you, "line": [m.view() for m in line],
                 "watchers": sum(1 for m in self.members.values() if m.watcher), "watch": self.wid}
        if self.check is not None and self.check[0] in self.members:
            asked = self.members[self.check[0]]
            value["ready"] = {"you": self.check[0] == mid, "pos": line.index(asked) + 1 if asked in line else 0,
                              "deadline_ms": max(0, int((self.check[1] - time.monotonic()) * 1000))}
        return value

    def changed(self):
        """A new "seq", and every member's socket gets its state."""
        self.seq += 1
        for mid, queues in self.sockets.items():
            for queue in queues:
                queue.put_nowait(json.dumps({"state": self.state(mid)}))

    def push(self, mid, message):
        for queue in self.sockets.get(mid, []):
            queue.put_nowait(json.dumps(message))

    def put_out(self, mid, why):
        self.removed[mid] = why
        self.push(mid, {"removed": why})
        self.drop(mid)

    def drop(self, mid):
        self.members.pop(mid, None)
        for side, seated in self.seats.items():
            if seated == mid:
                self.seats[side] = None
                if self.phase in ("CONNECTING", "PLAYING"):
                    self.end_match({"result": "forfeit", "winner": "b" if side == "a" else "a", "why": "left"})
        if self.check is not None and self.check[0] == mid:
            self.check = None
        self.move_on()

    def back_of_line(self, mid):
        if mid in self.members:
            self.order += 1
            self.members[mid].order = self.order

    def end_match(self, last):
        """Match n is over: the winner holds the table, the loser goes to the back of the line."""
        self.last = dict(last, n=self.n)
        winner = last.get("winner", last.get("result"))
        if winner in ("a", "b") and self.seats.get(winner) is not None:
            loser = "b" if winner == "a" else "a"
            self.streak = self.streak + 1 if self.holder == winner else 1
            self.holder = winner
            self.back_of_line(self.seats[loser])
            self.seats[loser] = None
            self.phase = "DECIDED"
        else:
            # No winner: both stand in the line again, the one who held the table first.
            for side in ("a", "b"):
                self.back_of_line(self.seats[side])
                self.seats[side] = None
            self.holder, self.streak, self.phase = "", 0, "READY"
        self.token = ""
        self.started = set()
        self.holder_seat_held = False
        if self.lobby.room2_next_ms:
            self.next_at = time.monotonic() + self.lobby.room2_next_ms / 1000

    def move_on(self):
        """Calls the next READY member of the line to a free seat, or seats the one who answered."""
        if self.phase in ("CONNECTING", "PLAYING"):
            return
        if self.check is not None or time.monotonic() < self.next_at:
            return
        if self.seats["a"] is not None and self.seats["b"] is not None:
            return
        for member in self.line():
            if member.ready:
                self.check = [member.mid, time.monotonic() + self.ready_ms / 1000]
                self.phase = "READY"
                return

    def take_seat(self, mid):
        """The member asked in the ready check pressed Start."""
        self.check = None
        side = "a" if self.seats["a"] is None else "b"
        self.seats[side] = mid
        self.members[mid].misses = 0
        if self.seats["a"] is not None and self.seats["b"] is not None:
            self.n += 1
            self.phase = "CONNECTING"
            self.token = os.urandom(8).hex()
            self.wkey = os.urandom(16).hex()
            self.started = set()
            self.connecting_since = time.monotonic()
            if not self.holder:
                self.holder = "a"
            self.holder_seat_held = self.lobby.room2_holder_seat_ms > 0
        else:
            self.move_on()

    def tick(self, lobby):
        """The clock's part: a ready check that ran out, a session that never started."""
        now = time.monotonic()
        if self.next_at and now >= self.next_at:
            self.next_at = 0.0
            self.move_on()
            return True
        if self.holder_seat_held and now - self.connecting_since >= lobby.room2_holder_seat_ms / 1000:
            self.holder_seat_held = False
            return True
        if self.check is not None and now >= self.check[1]:
            member = self.members.get(self.check[0])
            self.check = None
            if member is not None:
                member.ready = False
                member.misses += 1
                if member.misses >= 3:
                    self.put_out(member.mid, "ready")
            self.move_on()
            return True
        if self.phase == "CONNECTING" and now - self.connecting_since >= lobby.room2_connect_ms / 1000:
            for side in ("a", "b"):
                if self.seats[side] in self.members:
                    self.members[self.seats[side]].ready = False
            self.end_match({"result": "void", "why": "connect"})
            self.move_on()
            return True
        return False

    def operate(self, mid, op, request):
        """One member operation; the refusal word, or None when it was taken."""
        member = self.members[mid]
        side = self.side_of(mid)
        n = request.get("n")
        if op == "ready":
            member.ready = True
            if self.check is not None and self.check[0] == mid:
                self.take_seat(mid)
        elif op == "away":
            member.ready = False
            if self.check is not None and self.check[0] == mid:
                self.check = None
        elif op in ("join_line", "leave_line"):
            member.watcher = op == "leave_line"
            if member.watcher and self.check is not None and self.check[0] == mid:
                self.check = None
            if not member.watcher:
                self.back_of_line(mid)
        elif op == "started":
            if not side or n != self.n:
                return "not_seated"
            self.started.add(side)
            if self.phase == "CONNECTING" and len(self.started) == 2:
                self.phase = "PLAYING"
        elif op == "connecting":
            if not side or n != self.n:
                return "not_seated"
        elif op == "result":
            if n != self.n:
                return "old_match"
            if self.phase not in ("CONNECTING", "PLAYING"):
                return None  # already decided: the same result again is fine
            winner = request.get("winner")
            if winner in ("a", "b"):
                self.end_match({"result": winner, "winner": winner})
            elif winner in ("draw", "disconnect", "desync"):
                self.end_match({"result": "void", "why": winner})
            else:
                return "bad"
        elif op == "out":
            # The loser has left the game: a match already decided has moved on by itself.
            if request.get("out") != self.n:
                return "old_match"
        self.move_on()
        return None


def room2_of(lobby, request):
    """The room and member of a member request, or the refusal's status and answer."""
    room = lobby.rooms2.get(request.get("code"))
    if room is None:
        return None, (404, {"error": "no_room"})
    mid = request.get("mid")
    if mid in room.removed:
        return None, (410, {"why": room.removed[mid]})
    member = room.members.get(mid)
    if member is None or request.get("mkey") != member.mkey:
        return None, (404, {"error": "not_member"})
    return room, None


def room2_entered(room, member, back):
    answer = {"code": room.code, "mid": member.mid, "mkey": member.mkey, "wid": room.wid,
              "state": room.state(member.mid)}
    if back:
        answer["back"] = True
    return answer


async def room2_create(lobby, request):
    if request.get("rb") != ROOM2_RB:
        return 400, {"error": "rb"}
    room = Room2(lobby, request)
    lobby.rooms2[room.code] = room
    member = Member2(room, request)
    room.members[member.mid] = member
    room.move_on()
    room.changed()
    return 200, dict(room2_entered(room, member, False), owner_key=room.owner_key)


async def room2_enter(lobby, request):
    code = request.get("code")
    room = lobby.rooms2.get(code)
    if room is None:
        # A room of the first system is there under that code, or nothing is.
        return 404, {"error": "bad" if code in lobby.rooms else "no_room"}
    if request.get("rb") != room.rb:
        return 412, {"error": "room_version"}
    if request.get("version") != room.version:
        return 412, {"error": "version", "host_version": room.version, "update": request.get("version", "") <
                     room.version}
    kept = room.members.get(request.get("mid"))
    if kept is not None and request.get("mkey") == kept.mkey:
        # The same member again (a restart, or new addresses): its place stays.
        kept.body = request
        room.changed()
        return 200, room2_entered(room, kept, True)
    if room.rules.get("max", 0) and len(room.members) >= room.rules["max"]:
        return 409, {"error": "full"}
    member = Member2(room, request)
    room.members[member.mid] = member
    room.move_on()
    room.changed()
    return 200, room2_entered(room, member, False)


async def room2_member(lobby, op, request):
    room, refusal = room2_of(lobby, request)
    if refusal is not None:
        return refusal
    mid = request["mid"]
    if op == "leave":
        room.drop(mid)
        room.changed()
        return 200, {"ok": True}
    if op == "poll":
        return 200, {"state": room.state(mid)}
    error = room.operate(mid, op, request)
    room.changed()
    answer = {"ok": error is None, "state": room.state(mid)}
    if error is not None:
        answer["error"] = error
    return 200, answer


async def room2_owner(lobby, path, request):
    room = lobby.rooms2.get(request.get("code"))
    if room is None:
        return (200, {"ok": True}) if path == "/v2/room/close" else (404, {"error": "no_room"})
    if request.get("owner_key") != room.owner_key:
        return 403, {"error": "owner"}
    if path == "/v2/room/close":
        del lobby.rooms2[room.code]
        for mid in list(room.sockets):
            room.push(mid, {"closed": True})
        return 200, {"ok": True}
    if isinstance(request.get("rules"), dict):
        room.rules.update({k: v for k, v in request["rules"].items() if k in room.rules})
    for key, attribute in (("room", "name"), ("listed", "listed"), ("ready_ms", "ready_ms")):
        if key in request:
            setattr(room, attribute, request[key])
    room.changed()
    return 200, {"ok": True}


async def room2_answer(lobby, path, request):
    if not lobby.room2:
        return 404, {"error": "off"}
    if lobby.busy:
        return 429, {"error": "busy"}
    if path == "/v2/room/create":
        return await room2_create(lobby, request)
    if path == "/v2/room/enter":
        return await room2_enter(lobby, request)
    if path in ("/v2/room/settings", "/v2/room/close"):
        return await room2_owner(lobby, path, request)
    op = path[len("/v2/room/"):]
    if op in ROOM2_OPS or op in ("poll", "leave"):
        return await room2_member(lobby, op, request)
    return 404, {"error": "not found"}


def room2_socket_message(lobby, room, mid, text):
    """One text from a member's room socket; what goes back, or None."""
    if text == "ping":
        return "pong"
    try:
        message = json.loads(text)
    except ValueError:
        return None
    if not isinstance(message, dict) or not isinstance(message.get("op"), str):
        return None
    op = message["op"]
    if lobby.rooms2.get(room.code) is not room:
        return json.dumps({"error": "no_room", "op": op})
    if mid not in room.members:
        return json.dumps({"error": "not_member", "op": op})
    if op == "poll":
        return json.dumps({"state": room.state(mid)})
    if op not in ROOM2_OPS:
        return json.dumps({"error": "bad", "op": op})
    error = room.operate(mid, op, message)
    room.changed()
    return json.dumps({"error": error, "op": op}) if error is not None else None


async def room2_clock(lobby):
    while True:
        await asyncio.sleep(0.05)
        for room in list(lobby.rooms2.values()):
            if room.tick(lobby):
                room.changed()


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


# A frames message carries the hash marks of its own frames only. The host's mark of a frame
# reaches the lobby some frames after the frame itself; a watcher checks the marks that reach it.


def frames_message(watch, match, first):
    first = min(first, match.frames())
    end = min(first + messages.MAX_WATCH_FRAMES, match.frames())
    marks = sorted((f, h) for f, h in match.marks.items() if first <= f < end)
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
    room2, refusal = None, None
    if path == "/v2/room/ws" and fault is None:
        room2, refusal = room2_of(lobby, fields_of(query))
        if refusal is None and not lobby.room2:
            room2, refusal = None, (404, {"error": "off"})
    if fault == "refuse" or refusal is not None:
        status = script.get("status", 403) if refusal is None else refusal[0]
        response = connection.reject(HTTPStatus(status), "no room here\n")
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
    mid = fields.get("mid", "")
    if room2 is not None and not script.get("send"):
        room2.sockets.setdefault(mid, []).append(pushes)
        pushes.put_nowait(json.dumps({"state": room2.state(mid)}))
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
            if await websocket_frames(lobby, connection, data, path, fault, flush, feed, pushes, (room2, mid)):
                break
    finally:
        reading.cancel()
        stop_pushing.set()
        if pusher is not None:
            pusher.cancel()
        if room is not None and pushes in room.sockets:
            room.sockets.remove(pushes)
        if room2 is not None and pushes in room2.sockets.get(mid, []):
            room2.sockets[mid].remove(pushes)


async def websocket_frames(lobby, connection, data, path, fault, flush, feed=None, pushes=None, member2=(None, "")):
    """Takes what came in on a WebSocket; True when the connection is done."""
    try:
        connection.receive_data(data)
    except EOFError:
        return True
    for frame in connection.events_received():
        if frame.opcode == Opcode.TEXT:
            lobby.record({"kind": "ws_text", "path": path, "data": frame.data.decode("utf-8", "replace")})
            if path == "/v2/room/ws" and member2[0] is not None and fault != "silence":
                answer = room2_socket_message(lobby, member2[0], member2[1], frame.data.decode("utf-8", "replace"))
                if answer is not None:
                    pushes.put_nowait(answer)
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
    asyncio.ensure_future(room2_clock(lobby))
    await asyncio.Future()


if __name__ == "__main__":
    try:
        asyncio.run(main(sys.argv[1:]))
    except KeyboardInterrupt:
        pass
