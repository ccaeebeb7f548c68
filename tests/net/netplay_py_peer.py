#!/usr/bin/python3
"""A second implementation of the match datagrams, written from their tables, that plays host or
guest against the game's session over loopback UDP and reports what it saw on stdout, one line
per finding. It also hashes byte patterns with its own copy of the state hash.

  netplay_py_peer.py hash N...                 the state hash of pattern(N) for each N
  netplay_py_peer.py host [options]            binds 127.0.0.1:0, prints "port P", waits for a hello
  netplay_py_peer.py guest --port P [options]  says hello to 127.0.0.1:P

Options: --blob-size N (host: the blob it sends; guest: the blob it expects), --game G, --version V,
--rom R, --protocol N, --frames K (frames of inputs to exchange), --delay D (the other side's input
delay), --refuse R (host: refuse with reason R), --never-ack (guest: count the answers), --garbage
(send malformed datagrams first).
"""

import argparse
import random
import select
import socket
import struct
import sys
import time

MAGIC = b"QZNP"
HELLO, ANSWER, REFUSAL, CHUNK, ACK, READY, START, INPUTS, LEAVE = range(1, 10)
MASK = (1 << 64) - 1


def say(line):
    print(line, flush=True)


def pattern(n):
    return bytes(((i * 131 + 7) ^ (i >> 8)) & 0xFF for i in range(n))


def state_hash(data):
    n = len(data)
    lanes = [0x9E3779B97F4A7C15 ^ n, 0xC2B2AE3D27D4EB4F, 0x165667B19E3779F9, 0x27D4EB2F165667C5]
    blocks = n // 32
    for b in range(blocks):
        for i in range(4):
            (w,) = struct.unpack_from("<Q", data, b * 32 + 8 * i)
            d = ((lanes[i] ^ w) * 0xFF51AFD7ED558CCD) & MASK
            lanes[i] = d ^ (d >> 29)
    h = lanes[0] ^ ((lanes[1] * 3) & MASK) ^ ((lanes[2] * 5) & MASK) ^ ((lanes[3] * 7) & MASK)
    for byte in data[blocks * 32:]:
        h = ((h ^ byte) * 0x100000001B3) & MASK
    h ^= h >> 33
    h = (h * 0xC4CEB9FE1A85EC53) & MASK
    h ^= h >> 33
    return h


def text(s):
    b = s.encode("latin-1")[:255]
    return bytes([len(b)]) + b


class Reader:
    def __init__(self, data, at=13):
        self.data, self.at, self.ok = data, at, True

    def take(self, n):
        if not self.ok or self.at + n > len(self.data):
            self.ok = False
            return None
        v = self.data[self.at:self.at + n]
        self.at += n
        return v

    def u(self, fmt):
        v = self.take(struct.calcsize(fmt))
        return struct.unpack("<" + fmt, v)[0] if v is not None else 0

    def text(self):
        n = self.take(1)
        if n is None:
            return ""
        v = self.take(n[0])
        return v.decode("latin-1") if v is not None else ""

    def left(self):
        return len(self.data) - self.at


def header(kind, sid):
    return MAGIC + struct.pack("<BQ", kind, sid)


def py_input(frame):
    # Changes often, so the other side's guesses are often wrong and it rolls back.
    return ((frame // 3) * 37 + 5) & 0x3FF


def cpp_input(frame):
    return ((frame // 4) * 11 + 1) & 0x3FF


# Linux's SO_TIMESTAMP (and SCM_TIMESTAMP), which Python's socket module does not name.
SO_TIMESTAMP = getattr(socket, "SO_TIMESTAMP", 29)


def stamping(sock):
    """Asks the kernel to stamp each datagram as it arrives; False when it cannot."""
    try:
        sock.setsockopt(socket.SOL_SOCKET, SO_TIMESTAMP, 1)
        return True
    except OSError:
        return False


class Peer:
    def __init__(self, args, sock, to):
        self.args, self.sock, self.to = args, sock, to
        self.start_time = time.monotonic()
        # The kernel stamps each datagram as it arrives, so the gaps between the hellos are the
        # sender's pacing even when this process is scheduled late on a loaded machine.
        # The stamps are asked for before the port is printed (see main), so that the first hello
        # is stamped too.
        self.stamped = stamping(sock)
        self.last_arrival = 0.0

    def now_ms(self):
        return (time.monotonic() - self.start_time) * 1000.0 + 1000.0

    def send(self, data):
        self.sock.sendto(data, self.to)

    def recv(self, timeout):
        ready, _, _ = select.select([self.sock], [], [], max(timeout, 0))
        if not ready:
            return None
        data, ancillary, _, source = self.sock.recvmsg(4096, socket.CMSG_SPACE(16))
        self.last_arrival = time.monotonic()
        for level, kind, stamp in ancillary:
            if self.stamped and level == socket.SOL_SOCKET and kind == SO_TIMESTAMP and len(stamp) >= 16:
                seconds, micros = struct.unpack_from("@qq", stamp)
                self.last_arrival = seconds + micros / 1e6
        if self.to is None:
            self.to = source
        if len(data) < 13 or data[:4] != MAGIC:
            return None
        return data

    def play(self, sid):
        """Exchanges inputs for --frames frames, then checks what the other side sent."""
        own, theirs = [], []
        peer_has, peer_time, peer_at = 0, 0, 0.0
        frame_ms = 1000 / 57.52416
        begun = time.monotonic()
        done_at = None
        leaves, leave_reason = 0, None
        while True:
            due = int((time.monotonic() - begun) * 1000 / frame_ms)
            while len(own) <= due:
                own.append(py_input(len(own)))
            first = min(len(own), peer_has)
            count = min(len(own) - first, 240)
            now = self.now_ms()
            held = max(0, min(60000, int(now - peer_at))) if peer_time else 0
            body = struct.pack("<IIbBIIHIQIB", len(theirs), len(own), 0, 0, int(now) & 0xFFFFFFFF, peer_time,
                               held, 0xFFFFFFFF, 0, first, count)
            body += b"".join(struct.pack("<H", v) for v in own[first:first + count]) + bytes([255])
            self.send(header(INPUTS, sid) + body)
            end = time.monotonic() + frame_ms / 1000
            while True:
                data = self.recv(end - time.monotonic())
                if data is None:
                    if time.monotonic() >= end:
                        break
                    continue
                kind, got_sid = struct.unpack_from("<BQ", data, 4)
                if got_sid != sid:
                    continue
                if kind == LEAVE:
                    leaves += 1
                    leave_reason = data[13] if len(data) > 13 else 0
                    continue
                if kind != INPUTS:
                    continue
                r = Reader(data)
                have, _frames, _lead, _flags, time_field, _echo, _held, _hf, _h, first_in = (
                    r.u("I"), r.u("I"), r.u("b"), r.u("B"), r.u("I"), r.u("I"), r.u("H"), r.u("I"), r.u("Q"),
                    r.u("I"))
                n = r.u("B")
                values = [r.u("H") for _ in range(n)]
                if not r.ok:
                    continue
                peer_has = max(peer_has, min(have, len(own)))
                peer_time, peer_at = time_field, self.now_ms()
                for k, v in enumerate(values):
                    i = first_in + k
                    if i == len(theirs):
                        theirs.append(v)
            if leaves:
                break
            frames = self.args.frames
            if done_at is None and len(theirs) >= frames and peer_has >= frames:
                done_at = time.monotonic()
                delay = self.args.delay
                bad = [f for f in range(frames) if theirs[f] != (0 if f < delay else cpp_input(f - delay))]
                say("inputs ok %d" % frames if not bad else "inputs bad at %d" % bad[0])
                if self.args.leave_first:
                    time.sleep(0.5)
                    for _ in range(3):
                        self.send(header(LEAVE, sid) + bytes([1]))
                    say("left")
                    return
            if time.monotonic() - begun > 60:
                say("timed out")
                return
        # The other side left: count the copies that follow within a moment.
        end = time.monotonic() + 0.5
        while time.monotonic() < end:
            data = self.recv(end - time.monotonic())
            if data is not None and data[4] == LEAVE:
                leaves += 1
        say("leaves %d reason %d" % (leaves, leave_reason))

    def garbage_to(self, sid, kind_list):
        for d in kind_list:
            self.send(d)

    # --- host -------------------------------------------------------------------------------------

    def host(self):
        args = self.args
        blob = pattern(args.blob_size)
        count = (len(blob) + 1023) >> 10
        token = random.getrandbits(64)
        hellos = []
        sid = None
        while len(hellos) < 4:
            data = self.recv(5)
            if data is None:
                say("no hello")
                return
            if data[4] == HELLO:
                hellos.append((self.last_arrival, data))
        gaps = [round((b[0] - a[0]) * 1000) for a, b in zip(hellos, hellos[1:])]
        say("hello gaps " + " ".join(str(g) for g in gaps))
        data = hellos[-1][1]
        (sid,) = struct.unpack_from("<Q", data, 5)
        r = Reader(data)
        protocol, game, version, rom, name, delay = r.u("H"), r.text(), r.text(), r.u("Q"), r.text(), r.u("B")
        tag = r.text() if r.left() else ""
        say("hello %d %s %s %x %s %s" % (protocol, game, version, rom, name, tag or "-"))
        if args.refuse:
            self.send(header(REFUSAL, sid) + bytes([args.refuse]) + text(args.version))
            self.drain(1.0)
            return
        if args.garbage:
            self.garbage_to(sid, [
                header(ANSWER, sid) + text("BAD") + struct.pack("<IIQ", 2000, 1, token),  # count mismatch
                header(ANSWER, sid) + text("BAD") + struct.pack("<IIQ", 0x7FFFFFFF, 0x1FFFFF, token),  # too big
                header(ANSWER, sid) + text("BAD") + struct.pack("<II", 5, 1),  # cut short
                header(REFUSAL, sid) + bytes([1]),  # no version: ignored
                header(REFUSAL, sid ^ 1) + bytes([1]) + text("x"),  # another session
                header(0, sid), header(10, sid) + b"\xff" * 40,
            ])
        answer = header(ANSWER, sid) + text("PYHOST") + struct.pack("<IIQ", len(blob), count, token) + text("pytag")
        self.send(answer)
        if args.garbage and count:
            self.garbage_to(sid, [
                header(CHUNK, sid) + struct.pack("<IH", count, 1) + b"z",  # index past the pieces
                header(CHUNK, sid) + struct.pack("<IH", count - 1, 1025) + b"z" * 1025,  # past the blob
                header(CHUNK, sid) + struct.pack("<IH", 0, 900) + b"z" * 10,  # length past the data
                header(CHUNK, sid) + struct.pack("<I", 0) + b"\x05",  # no length
                header(CHUNK, sid) + struct.pack("<IH", 0xFFFFFFFF, 0xFFFF),
                header(INPUTS, sid) + struct.pack("<IIbBIIHIQIB", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 200) + b"\0" * 10,
            ])
        # The piece window: 32 pieces past the acknowledged ones, sent once each, and again from
        # the acknowledged point when the guest repeats an acknowledgement after a pause.
        base, sent_upto, last_progress = 0, 0, time.monotonic()
        while True:
            data = self.recv(3)
            if data is None:
                say("no ready")
                return
            kind = data[4]
            r = Reader(data)
            if kind == ACK:
                n, t = r.u("I"), r.u("Q")
                if t != token:
                    say("bad token")
                    return
                if n > base:
                    base, last_progress = n, time.monotonic()
                elif time.monotonic() - last_progress > 0.3:
                    sent_upto, last_progress = base, time.monotonic()
                for i in range(max(base, sent_upto), min(base + 32, count)):
                    piece = blob[i * 1024:(i + 1) * 1024]
                    self.send(header(CHUNK, sid) + struct.pack("<IH", i, len(piece)) + piece)
                    sent_upto = i + 1
            elif kind == READY:
                if r.u("Q") != token:
                    say("bad token")
                    return
                say("ready")
                break
        self.send(header(START, sid))
        self.play(sid)

    def drain(self, seconds):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            self.recv(end - time.monotonic())

    # --- guest ------------------------------------------------------------------------------------

    def guest(self):
        args = self.args
        sid = random.getrandbits(64)
        hello = header(HELLO, sid) + struct.pack("<H", args.protocol) + text(args.game) + text(args.version)
        hello += struct.pack("<Q", args.rom) + text("PYGUEST") + bytes([2]) + text("gtag")
        if args.garbage:
            self.garbage_to(sid, [
                b"QZN", header(HELLO, sid)[:12], MAGIC + b"\x01" * 2996, b"JUNK" * 10,
                header(HELLO, sid) + struct.pack("<H", 2) + text(args.game) + text(args.version) +
                struct.pack("<Q", args.rom) + text("CUT"),  # ends after the name: ignored
                header(HELLO, sid) + struct.pack("<H", 2) + b"\xff",
                header(ACK, sid) + struct.pack("<IQ", 1, 1),
            ])
        answer = None
        answers = 0
        refusals = []
        begun = time.monotonic()
        last_hello = 0
        while True:
            if time.monotonic() - last_hello >= 0.1 and (answer is None or args.never_ack):
                self.send(hello)
                last_hello = time.monotonic()
            data = self.recv(0.02)
            if args.never_ack and time.monotonic() - begun > 3.5:
                say("answers %d" % answers)
                return
            if refusals and time.monotonic() - begun > 1.5:
                break
            if time.monotonic() - begun > 10:
                say("no answer")
                return
            if data is None:
                continue
            kind = data[4]
            if kind == REFUSAL:
                r = Reader(data)
                refusals.append((r.u("B"), r.text()))
            elif kind == ANSWER:
                answers += 1
                if answer is None:
                    answer = data
                if not args.never_ack:
                    break
        if refusals:
            for reason, version in refusals:
                say("refusal %d %s" % (reason, version))
            return
        r = Reader(answer)
        name, size, count, token = r.text(), r.u("I"), r.u("I"), r.u("Q")
        tag = r.text() if r.left() else ""
        say("answer %s %d %d %s" % (name, size, count, tag or "-"))
        if args.garbage:
            # (A ready is taken without its token once an ack has been, so the wrong one goes first.)
            self.garbage_to(sid, [
                header(READY, sid) + struct.pack("<Q", token ^ 5),
                header(READY, sid)[:13],
                header(ACK, sid) + struct.pack("<IQ", 1, token ^ 1),  # wrong token
                header(ACK, sid) + struct.pack("<IQ", 0xFFFFFFFF, token),  # past the pieces
                header(INPUTS, sid) + struct.pack("<IIbBIIHIQIB", 9, 9, 0, 0, 0, 0, 0, 0, 0, 0, 240) + b"\1" * 7,
            ])
        blob = bytearray(size)
        have = [False] * count
        received = 0
        self.send(header(ACK, sid) + struct.pack("<IQ", 0, token))
        last_ack = time.monotonic()
        while received < count:
            data = self.recv(0.1)
            if time.monotonic() - begun > 20:
                say("pieces missing")
                return
            if data is None or data[4] != CHUNK:
                if time.monotonic() - last_ack > 0.1:
                    self.send(header(ACK, sid) + struct.pack("<IQ", received, token))
                    last_ack = time.monotonic()
                continue
            r = Reader(data)
            index, length = r.u("I"), r.u("H")
            piece = r.take(length)
            if not r.ok or index >= count:
                continue
            blob[index * 1024:index * 1024 + length] = piece
            have[index] = True
            while received < count and have[received]:
                received += 1
            self.send(header(ACK, sid) + struct.pack("<IQ", received, token))
            last_ack = time.monotonic()
        say("blob %d %016x" % (size, state_hash(bytes(blob))))
        while True:
            self.send(header(READY, sid) + struct.pack("<Q", token))
            data = self.recv(0.1)
            if data is not None and data[4] in (START, INPUTS):
                say("started")
                break
            if time.monotonic() - begun > 20:
                say("no start")
                return
        self.play(sid)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("mode")
    parser.add_argument("lengths", nargs="*", type=int)
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--blob-size", type=int, default=0)
    parser.add_argument("--game", default="fake")
    parser.add_argument("--version", default="v9.9.9-test")
    parser.add_argument("--rom", type=lambda s: int(s, 0), default=0x1234)
    parser.add_argument("--protocol", type=int, default=2)
    parser.add_argument("--frames", type=int, default=120)
    parser.add_argument("--delay", type=int, default=2)
    parser.add_argument("--refuse", type=int, default=0)
    parser.add_argument("--never-ack", action="store_true")
    parser.add_argument("--garbage", action="store_true")
    parser.add_argument("--leave-first", action="store_true")
    args = parser.parse_args()

    if args.mode == "hash":
        for n in args.lengths:
            say("%d %016x" % (n, state_hash(pattern(n))))
        return
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind(("127.0.0.1", 0))
    stamping(sock)
    if args.mode == "host":
        say("port %d" % sock.getsockname()[1])
        Peer(args, sock, None).host()
    else:
        Peer(args, sock, ("127.0.0.1", args.port)).guest()
    say("done")


if __name__ == "__main__":
    main()
