"""The spectating messages that cross the lobby, in Python: the match's start (type 1), the host's
pushes of frames (type 2), the frames a watcher receives (type 4) and the snapshot (type 5), all
after the 14-byte head "QZW1", type, version 1, u64 match id; integers little-endian. Written from
the message tables alone, as a second reading of them: the tests check the game's messages with it
and a stand-in lobby can use it to relay them. Debian's python3 only (struct, zlib, json).

Every reader raises Malformed for bytes that break a rule of the format.
"""

import json
import struct
import zlib

MAGIC = b"QZW1"
VERSION = 1
START, PUSH, FRAMES, SNAPSHOT = 1, 2, 4, 5
HEAD_SIZE = 14
MAX_FRAME = 500000
MAX_HEADER_JSON = 4096
MAX_START_BYTES = 0x400000
MAX_WATCH_FRAMES = 2048
MAX_PUSH_FRAMES = 4096
MAX_STATE = 0x4000000
MAX_EXTRA = 0x100000
MAX_PACKED = 0x1000000
HEADER_KEYS = (("game", 16), ("terms", 64), ("content", 32), ("build", 64),
               ("p1", 10), ("p2", 10), ("c1", 2), ("c2", 2))


class Malformed(ValueError):
    pass


class _Cursor:
    def __init__(self, data, at=0):
        self.data = bytes(data)
        self.at = at

    def left(self):
        return len(self.data) - self.at

    def take(self, fmt):
        size = struct.calcsize(fmt)
        if self.left() < size:
            raise Malformed("the message ends early")
        values = struct.unpack_from(fmt, self.data, self.at)
        self.at += size
        return values[0] if len(values) == 1 else values

    def raw(self, length):
        if self.left() < length:
            raise Malformed("the message ends early")
        out = self.data[self.at:self.at + length]
        self.at += length
        return out


def head(kind, match_id):
    return MAGIC + struct.pack("<BBQ", kind, VERSION, match_id)


def _read_head(data, kind):
    if len(data) < 4 or bytes(data[:4]) != MAGIC:
        raise Malformed("not a QZW1 message")
    c = _Cursor(data, 4)
    got_kind, version = c.take("<BB")
    if got_kind != kind:
        raise Malformed("type %d, not %d" % (got_kind, kind))
    if version != VERSION:
        raise Malformed("version %d" % version)
    return c.take("<Q"), c


def _quote(text):
    """The game's JSON string quoting: the quote and the backslash escaped, bytes below 32 as
    \\u00XX, every other byte as it is."""
    out = bytearray(b'"')
    for b in text.encode("utf-8", "surrogateescape") if isinstance(text, str) else text:
        if b in (0x22, 0x5C):
            out += b"\\" + bytes([b])
        elif b < 32:
            out += b"\\u%04x" % b
        else:
            out.append(b)
    out += b'"'
    return bytes(out)


def header_json(header):
    """The match header exactly as the host writes it (bytes)."""
    out = b"{"
    out += b",".join(b'"%s":' % key.encode() + _quote(header.get(key, "")) for key, _ in HEADER_KEYS)
    if header.get("snap"):
        out += b',"snap":1'
    return out + b"}"


def read_header_json(text):
    """The header's texts, each kept to its printable ASCII characters within its limit."""
    try:
        root, _ = json.JSONDecoder().raw_decode(text.decode("utf-8", "replace") if isinstance(text, bytes)
                                                else text)
    except ValueError as e:
        raise Malformed("the header is not JSON: %s" % e)
    if not isinstance(root, dict):
        raise Malformed("the header is not an object")
    header = {}
    for key, limit in HEADER_KEYS:
        value = root.get(key)
        text = value if isinstance(value, str) else ""
        header[key] = "".join(ch for ch in text if 32 <= ord(ch) <= 126)[:limit]
    snap = root.get("snap")
    header["snap"] = isinstance(snap, (int, float)) and not isinstance(snap, bool) and snap == 1
    if not header["game"]:
        raise Malformed("the header names no game")
    return header


def write_start(match_id, header, start):
    text = header_json(header)[:MAX_HEADER_JSON]
    return head(START, match_id) + struct.pack("<H", len(text)) + text + struct.pack("<I", len(start)) + bytes(start)


def read_start(data):
    match_id, c = _read_head(data, START)
    length = c.take("<H")
    text = c.raw(length)
    size = c.take("<I")
    if size > MAX_START_BYTES:
        raise Malformed("start bytes over 4 MiB")
    start = c.raw(size)
    header = read_header_json(text)
    if match_id == 0:
        raise Malformed("match id 0")
    return {"match_id": match_id, "header": header, "start": start}


def frames_body(first, inputs, marks):
    """inputs: a flat list of words, side 1 then side 2 per frame; marks: (frame, hash) pairs."""
    n = len(inputs) // 2
    out = struct.pack("<II", first, n) + struct.pack("<%dH" % (2 * n), *inputs[:2 * n])
    out += struct.pack("<H", len(marks))
    for frame, hash_value in marks:
        out += struct.pack("<IQ", frame, hash_value)
    return out


def _read_frames_body(c, limit):
    first, n = c.take("<II")
    if n > limit or c.left() < 4 * n:
        raise Malformed("%d frames" % n)
    inputs = list(struct.unpack_from("<%dH" % (2 * n), c.raw(4 * n)))
    m = c.take("<H")
    if c.left() < 12 * m:
        raise Malformed("%d marks" % m)
    marks = [c.take("<IQ") for _ in range(m)]
    if first + n > MAX_FRAME:
        raise Malformed("frames past %d" % MAX_FRAME)
    return {"first": first, "inputs": inputs, "marks": marks}


def write_push(match_id, first, inputs, marks, scores):
    return head(PUSH, match_id) + frames_body(first, inputs, marks) + bytes(scores)


def read_push(data):
    match_id, c = _read_head(data, PUSH)
    body = _read_frames_body(c, MAX_PUSH_FRAMES)
    body["scores"] = list(c.raw(5))
    body["match_id"] = match_id
    return body


def write_watch_frames(match_id, state, lobby_frames, watchers, scores, first, inputs, marks):
    return (head(FRAMES, match_id) + struct.pack("<BII", state, lobby_frames, watchers) + bytes(scores) +
            b"\xff\xff\xff\xff" + frames_body(first, inputs, marks))


def read_watch_frames(data):
    match_id, c = _read_head(data, FRAMES)
    state, lobby_frames, watchers = c.take("<BII")
    scores = list(c.raw(5))
    c.raw(4)
    body = _read_frames_body(c, MAX_WATCH_FRAMES)
    if lobby_frames > MAX_FRAME:
        raise Malformed("lobby frames past %d" % MAX_FRAME)
    body.update(match_id=match_id, state=state, lobby_frames=lobby_frames, watchers=watchers, scores=scores)
    return body


def write_snapshot(match_id, frame, format_id, hash_value, state, extra, level=1):
    packed = zlib.compress(bytes(state) + bytes(extra), level)
    return (head(SNAPSHOT, match_id) + struct.pack("<IIQIII", frame, format_id, hash_value, len(state), len(extra),
                                                   len(packed)) + packed)


def read_snapshot(data, least=0, greatest=MAX_STATE):
    match_id, c = _read_head(data, SNAPSHOT)
    frame, format_id, hash_value, s, e, p = c.take("<IIQIII")
    if match_id == 0 or s > MAX_STATE or s < least or s > greatest:
        raise Malformed("state length %d" % s)
    if e > MAX_EXTRA or p > MAX_PACKED:
        raise Malformed("extra %d, packed %d" % (e, p))
    if c.left() != p or frame > MAX_FRAME:
        raise Malformed("packed length or frame")
    inflater = zlib.decompressobj()
    try:
        # Never more than the declared bytes, and one more to tell a longer stream.
        out = inflater.decompress(c.raw(p), s + e + 1)
    except zlib.error as err:
        raise Malformed("not a zlib stream: %s" % err)
    if len(out) != s + e or not inflater.eof or inflater.unconsumed_tail or inflater.unused_data:
        raise Malformed("the stream is not the declared %d bytes" % (s + e))
    return {"match_id": match_id, "frame": frame, "format_id": format_id, "hash": hash_value,
            "state": out[:s], "extra": out[s:]}


def read_message(data):
    """Any of the four, by its type byte."""
    if len(data) < 5:
        raise Malformed("too short")
    kind = data[4]
    readers = {START: read_start, PUSH: read_push, FRAMES: read_watch_frames, SNAPSHOT: read_snapshot}
    if kind not in readers:
        raise Malformed("type %d" % kind)
    out = readers[kind](data)
    out["type"] = kind
    return out
