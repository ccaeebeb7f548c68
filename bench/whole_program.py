#!/usr/bin/python3
"""The whole program's cost: qz3-mini plays the mini game for a number of frames in a window of
a given size on a display of its own (Xvfb), with SDL's disk audio driver draining the sound at
44,100 Hz as a sound card would, and the CPU time it took is put against the emulated time.

  whole_program.py [--build DIR] [--size WxH] [--frames N] [--stage] [--runs N] [--keep]
                   [--ten-second-reports] [--profile] [--env NAME=VALUE ...]

--stage plays the mini game's stage variant (QZ3_MINI_STAGE, its own zip), else the sound
variant that qz3-mini plays by default. Printed per run: the wall time,
the pace reports' frames a second (the first report, which holds the start, apart), the sound
file against the samples of the emulated time after the unseen boot, and CPU seconds per emulated second for the whole
process, for the graphics driver's threads (the software Vulkan driver's "llvmpipe-N") and for
the program's own threads apart from those. The whole process's time is the kernel's account of
the finished child; a thread's is sampled from /proc while it runs. The same figures are also
given for the play alone, from the log's "first picture" line to the end: the start (the ROM
set's load and hash, the renderer's choice and probe, the fonts) is a fixed cost that a longer
run spreads thinner. The sound file is measured from its first sound to its end: before the first
frame the disk driver writes the silence of a device that is open while the program starts.

--profile samples the run with perf (perf record -F 499 on the child) and splits the program's
own threads' samples into the tile generator (video::TileGen and the tile-row and layer
helpers), the CPU rasteriser (video::Raster), the C library (copies, clears, waits), the kernel,
the graphics driver's code that runs on the program's threads (its shader compiler, its
submits and presents) and the rest, as shares of the own threads' samples.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

BOARD_RATE = 57.52416
SOUND_BYTES_PER_SECOND = 44100 * 4


def driver_thread(name):
    return name.startswith("llvmpipe")


def free_display():
    for n in range(90, 400):
        if not os.path.exists(f"/tmp/.X11-unix/X{n}") and not os.path.exists(f"/tmp/.X{n}-lock"):
            return n
    raise SystemExit("whole_program: no free X display number")


def start_display(width, height):
    n = free_display()
    xvfb = subprocess.Popen(
        ["Xvfb", f":{n}", "-screen", "0", f"{max(width, 1920)}x{max(height, 1080)}x24", "-nolisten", "tcp"],
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for _ in range(100):
        if os.path.exists(f"/tmp/.X11-unix/X{n}"):
            return xvfb, n
        time.sleep(0.05)
    xvfb.kill()
    raise SystemExit("whole_program: Xvfb did not start")


def thread_times(pid, seen):
    """Adds the CPU ticks of each of pid's threads to `seen` (tid -> (name, ticks))."""
    try:
        tids = os.listdir(f"/proc/{pid}/task")
    except OSError:
        return
    for tid in tids:
        try:
            with open(f"/proc/{pid}/task/{tid}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        name = stat[stat.index("(") + 1:stat.rindex(")")]
        fields = stat[stat.rindex(")") + 2:].split()
        ticks = int(fields[11]) + int(fields[12])  # utime, stime
        seen[tid] = (name, max(ticks, seen.get(tid, ("", 0))[1]))


def process_ticks(pid):
    """The CPU ticks of all of pid's threads so far (utime + stime of /proc/pid/stat); 0 when gone."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            stat = f.read()
    except OSError:
        return 0
    fields = stat[stat.rindex(")") + 2:].split()
    return int(fields[11]) + int(fields[12])


def first_picture_logged(log_path):
    try:
        with open(log_path, errors="replace") as f:
            return "\nfirst picture " in f.read()
    except OSError:
        return False


def sound_after_lead(audio):
    """Bytes of the sound file from its first sound (a sample that is not zero) to its end."""
    if not os.path.exists(audio):
        return 0
    with open(audio, "rb") as f:
        data = f.read()
    lead = len(data) - len(data.lstrip(b"\0"))
    return len(data) - lead // 4 * 4


# Symbols of the program's own threads, by the part of it they belong to (the first that matches).
PARTS = [
    ("the rasteriser", re.compile(r"video::Raster::")),
    ("the tile generator", re.compile(r"video::(TileGen::|make_tile_row|layer_shift|copy_layer|TileWorker)")),
]


def own_shares(data):
    """Shares of the own threads' samples in a perf file, by part; {} when perf cannot read it."""
    try:
        report = subprocess.run(["perf", "report", "-i", data, "--no-children", "--sort", "comm,dso,sym", "-g",
                                 "none", "--stdio"], capture_output=True, text=True, check=True).stdout
    except (OSError, subprocess.CalledProcessError):
        return {}
    shares = {}
    for line in report.splitlines():
        m = re.match(r"\s*([0-9.]+)%\s+(\S+)\s+(\S+)\s+\[.\]\s+(.*)$", line)
        if not m or driver_thread(m.group(2)):
            continue
        percent, dso, symbol = float(m.group(1)), m.group(3), m.group(4)
        part = next((name for name, pattern in PARTS if pattern.search(symbol)), None)
        if part is None:
            part = ("the C library" if dso.startswith("libc") else "the kernel" if dso.startswith("[kernel")
                    else "the driver's code on them" if dso.startswith(("libLLVM", "libvulkan", "[JIT]"))
                    else "the rest")
        shares[part] = shares.get(part, 0.0) + percent
    total = sum(shares.values())
    return {name: 100 * value / total for name, value in shares.items()} if total > 0 else {}


def one_run(args, folder, zip_path):
    width, height = (int(v) for v in args.size.split("x"))
    for sub in ("data", "work", "home"):
        os.makedirs(os.path.join(folder, sub), exist_ok=True)
    audio = os.path.join(folder, "audio.raw")
    env = {
        "PATH": "/usr/bin:/bin",
        "HOME": os.path.join(folder, "home"),
        "XDG_RUNTIME_DIR": folder,
        "QZ3_DATA": os.path.join(folder, "data"),
        "QZ3_WINDOW": args.size,
        "QZ3_QUIT_AFTER": str(args.frames),
        "SDL_AUDIO_DRIVER": "disk",
        "SDL_AUDIO_DISK_OUTPUT_FILE": audio,
    }
    if not args.ten_second_reports:
        env["QZ3_PACE_LOG"] = "1"
    if args.stage:
        env["QZ3_MINI_STAGE"] = "1"
    for item in args.env:
        name, _, value = item.partition("=")
        env[name] = value
    xvfb, display = start_display(width, height)
    env["DISPLAY"] = f":{display}"
    try:
        start = time.monotonic()
        child = subprocess.Popen([os.path.join(args.build, "qz3-mini"), zip_path], env=env,
                                 cwd=os.path.join(folder, "work"), stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)
        seen = {}
        profile = None
        perf_data = os.path.join(folder, "perf.data")
        if args.profile:
            profile = subprocess.Popen(["perf", "record", "-q", "-F", "499", "-p", str(child.pid), "-o", perf_data],
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        log_path = os.path.join(folder, "data", "log.txt")
        at_first = None  # (whole, driver) ticks when the first picture was drawn
        while True:
            thread_times(child.pid, seen)
            if at_first is None and first_picture_logged(log_path):
                at_first = (process_ticks(child.pid), sum(t for name, t in seen.values() if driver_thread(name)))
            finished, status, usage = os.wait4(child.pid, os.WNOHANG)
            if finished:
                break
            time.sleep(0.05)
        wall = time.monotonic() - start
        if profile is not None:
            profile.wait()
    finally:
        xvfb.kill()
        xvfb.wait()
    if status != 0:
        print(f"  qz3-mini ended with status {status}; its log: {folder}/data/log.txt")
    tick = os.sysconf("SC_CLK_TCK")
    whole = usage.ru_utime + usage.ru_stime
    driver = sum(t for name, t in seen.values() if driver_thread(name)) / tick
    emulated = args.frames / BOARD_RATE
    log = open(os.path.join(folder, "data", "log.txt"), errors="replace").read()
    rates = [float(m) for m in re.findall(r"^pace: ([0-9.]+) frames/s", log, re.M)]
    sound = sound_after_lead(audio)
    # The boot's frames run unseen before the first pass and send no sound: the file holds the
    # frames after them, and the first picture follows them.
    boot = re.search(r"^boot: ([0-9]+) frames in", log, re.M)
    heard = (args.frames - (int(boot.group(1)) if boot else 0)) / BOARD_RATE
    play = {}
    if at_first is not None and heard > 0:
        play_whole = whole - at_first[0] / tick
        play_driver = driver - at_first[1] / tick
        play = {"whole": play_whole / heard, "own": (play_whole - play_driver) / heard,
                "start_own": (at_first[0] - at_first[1]) / tick}
    return {
        "wall": wall, "rates": rates, "sound": sound / (heard * SOUND_BYTES_PER_SECOND), "play": play,
        "whole": whole / emulated, "driver": driver / emulated, "own": (whole - driver) / emulated,
        "log": log, "shares": own_shares(perf_data) if args.profile else {},
    }


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "build"))
    parser.add_argument("--size", default="1920x1080")
    parser.add_argument("--frames", type=int, default=1200)
    parser.add_argument("--stage", action="store_true", help="the mini game's stage variant (QZ3_MINI_STAGE)")
    parser.add_argument("--runs", type=int, default=1)
    parser.add_argument("--ten-second-reports", action="store_true",
                        help="the program's own pace reports, 10 s apart, instead of the pace log's 2 s")
    parser.add_argument("--keep", action="store_true", help="keep each run's folder (data/log.txt, audio.raw)")
    parser.add_argument("--profile", action="store_true", help="split the own threads' time with perf")
    parser.add_argument("--env", action="append", default=[], help="NAME=VALUE for qz3-mini's environment")
    args = parser.parse_args()
    args.build = os.path.abspath(args.build)
    for program in ("qz3-mini", "tests/board/mini_game/mini-game-zip"):
        if not os.access(os.path.join(args.build, program), os.X_OK):
            raise SystemExit(f"whole_program: {program} is not built in {args.build}")
    if shutil.which("Xvfb") is None:
        raise SystemExit("whole_program: Xvfb is missing")

    top = tempfile.mkdtemp(prefix="qz3-whole-")
    zip_path = os.path.join(top, "mini.zip")
    subprocess.run([os.path.join(args.build, "tests/board/mini_game/mini-game-zip"),
                    "--stage" if args.stage else "--sound", zip_path], check=True)
    variant = "the stage variant" if args.stage else "the plain mini game"
    print(f"qz3-mini, {variant}, {args.frames} frames at {args.size}, {args.runs} run(s); "
          f"CPU seconds per emulated second")
    try:
        for run in range(args.runs):
            folder = os.path.join(top, f"run{run}")
            r = one_run(args, folder, zip_path)
            later = r["rates"][1:]
            pace = f"{min(later):.1f}-{max(later):.1f}" if later else "none"
            print(f"  run {run + 1}: whole {r['whole']:.2f}, own threads {r['own']:.2f}, "
                  f"graphics driver {r['driver']:.2f}; {r['wall']:.1f} s wall, pace reports after the first "
                  f"{pace} frames/s, sound {100 * r['sound']:.1f} % of the emulated time after the boot")
            if r["play"]:
                print(f"    the play after the first picture: whole {r['play']['whole']:.2f}, "
                      f"own threads {r['play']['own']:.2f}; the start took the own threads "
                      f"{r['play']['start_own']:.2f} CPU s")
            if r["shares"]:
                parts = ", ".join(f"{name} {share:.0f} %" for name, share in
                                  sorted(r["shares"].items(), key=lambda item: -item[1]))
                print(f"    own threads' samples: {parts}")
            if args.keep:
                print(f"    kept: {folder}")
    finally:
        if not args.keep:
            shutil.rmtree(top, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
