#!/usr/bin/python3
"""spectate_py_check.py read|write FOLDER: the spectating messages across two implementations.

read:  FOLDER holds messages the game wrote and manifest.json with what each must decode to (or
       "refused": true); every one is read with tools/spectate_messages.py and compared.
write: messages written with tools/spectate_messages.py go into FOLDER with manifest.json, for the
       game's readers to check.
Exit status 0 when everything agreed; the first difference is printed.
"""

import json
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import spectate_messages as sm  # noqa: E402


def hexu64(value):
    return "%016x" % value


def decoded(message):
    """A decoded message in the manifest's form."""
    kind = message["type"]
    out = {"type": kind, "match_id": hexu64(message["match_id"])}
    if kind == sm.START:
        out["header"] = message["header"]
        out["start"] = message["start"].hex()
    elif kind in (sm.PUSH, sm.FRAMES):
        out.update(first=message["first"], inputs=message["inputs"],
                   marks=[[f, hexu64(h)] for f, h in message["marks"]], scores=message["scores"])
        if kind == sm.FRAMES:
            out.update(state=message["state"], lobby_frames=message["lobby_frames"], watchers=message["watchers"])
    else:
        out.update(frame=message["frame"], format_id=message["format_id"], hash=hexu64(message["hash"]),
                   state=message["state"].hex(), extra=message["extra"].hex())
    return out


def check(folder):
    with open(os.path.join(folder, "manifest.json")) as f:
        manifest = json.load(f)
    for entry in manifest:
        with open(os.path.join(folder, entry["file"]), "rb") as f:
            data = f.read()
        try:
            got = decoded(sm.read_message(data))
        except sm.Malformed as e:
            if entry.get("refused"):
                continue
            print("%s: refused: %s" % (entry["file"], e))
            return 1
        if entry.get("refused"):
            print("%s: read, but should be refused" % entry["file"])
            return 1
        want = {k: v for k, v in entry.items() if k != "file"}
        if got != want:
            for key in sorted(set(got) | set(want)):
                if got.get(key) != want.get(key):
                    print("%s: %s is %r, not %r" % (entry["file"], key, got.get(key), want.get(key)))
                    break
            return 1
    print("read %d messages" % len(manifest))
    return 0


def write(folder):
    entries = []

    def put(name, data, **fields):
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
        entries.append(dict(file=name, **fields))

    header = {"game": "qz3tm", "terms": "1.2.3+ostrel3+1v1", "content": "0123456789abcdef", "build": "py 1",
              "p1": "SPECTATE", "p2": "ME", "c1": "JP", "c2": "US", "snap": True}
    start = bytes(range(256)) * 9
    put("start.bin", sm.write_start(0xFEDCBA9876543210, header, start),
        type=1, match_id="fedcba9876543210", header=header, start=start.hex())
    plain = dict(header, snap=False, p1="", terms="")
    put("start-plain.bin", sm.write_start(5, plain, b""), type=1, match_id=hexu64(5), header=plain, start="")

    inputs = [(i * 7919) & 0xFFFF for i in range(2 * 2048)]
    marks = [(100 + 120 * i, 0x8000000000000001 + i) for i in range(17)]
    put("frames-2048.bin", sm.write_watch_frames(42, 2, 2148, 9, [3, 1, 2, 0, 1], 100, inputs, marks),
        type=4, match_id=hexu64(42), first=100, inputs=inputs, marks=[[f, hexu64(h)] for f, h in marks],
        scores=[3, 1, 2, 0, 1], state=2, lobby_frames=2148, watchers=9)
    put("frames-empty.bin", sm.write_watch_frames(43, 1, 500000, 0, [0] * 5, 500000, [], []),
        type=4, match_id=hexu64(43), first=500000, inputs=[], marks=[], scores=[0] * 5, state=1,
        lobby_frames=500000, watchers=0)
    put("frames-2049.bin", sm.write_watch_frames(44, 1, 3000, 0, [0] * 5, 0, [1] * 4098, []), refused=True)

    state = bytes((i * 31) & 0xFF for i in range(70000))
    extra = b"extra data"
    put("snapshot.bin", sm.write_snapshot(7, 12345, 0xC0FFEE, 0x0123456789ABCDEF, state, extra),
        type=5, match_id=hexu64(7), frame=12345, format_id=0xC0FFEE, hash="0123456789abcdef", state=state.hex(),
        extra=extra.hex())
    put("snapshot-no-extra.bin", sm.write_snapshot(8, 0, 1, 2, state[:999], b"", 9),
        type=5, match_id=hexu64(8), frame=0, format_id=1, hash=hexu64(2), state=state[:999].hex(), extra="")
    put("snapshot-long.bin", sm.write_snapshot(9, 1, 1, 2, state, b"") + b"\0", refused=True)

    with open(os.path.join(folder, "manifest.json"), "w") as f:
        json.dump(entries, f)
    print("wrote %d messages" % len(entries))
    return 0


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ("read", "write"):
        print(__doc__)
        return 2
    return check(sys.argv[2]) if sys.argv[1] == "read" else write(sys.argv[2])


if __name__ == "__main__":
    sys.exit(main())
