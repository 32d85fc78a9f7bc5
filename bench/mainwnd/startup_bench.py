#!/usr/bin/env python3
"""Start-up of the installed player on the demo disc: from the process start to the main
menu (the trace's "screen 0 -> 10" line, written once the speech engine is initialised,
the skin loaded, the title and its film opened), under QT_QPA_PLATFORM=offscreen and
under a private Xvfb; there also to the main window being visible. Each run is ended
with SIGTERM once the menu is up. One warm-up run per platform is not counted.

usage: startup_bench.py --build BUILD_DIR --source SOURCE_DIR [--runs 10] [--work DIR] [--cmake CMAKE]
                        [--env NAME=VALUE ...]

--env adds a variable to the player's environment (e.g. TALVENOR_SPEECH_REALTIME=1)."""

import argparse
import os
import statistics
import subprocess
import sys
import time
from pathlib import Path

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tests/e2e"))
import player_harness as h  # noqa: E402


def visible(display, pid):
    r = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid), ""], capture_output=True,
                       text=True, env={"DISPLAY": display, "PATH": "/usr/bin:/bin"})
    return bool(r.stdout.split())


def one_run(inst, extra_env, display=None, timeout=30):
    trace = h.Trace(inst.work / "trace.log")
    trace.path.unlink(missing_ok=True)
    env = inst.env({"TALVENOR_TRACE": str(trace.path), **extra_env})
    with open(inst.work / "player.log", "ab") as log:
        start = time.monotonic()
        proc = subprocess.Popen([str(inst.install / "Talvenor_Ani.exe")], cwd=inst.work, env=env,
                                stdout=log, stderr=subprocess.STDOUT)
        try:
            menu = trace.wait_for(lambda e: h.is_screen(e, 0, 10), timeout, proc, poll=0.001)
            menu_s = time.monotonic() - start
            if menu is None:
                raise h.HarnessError(f"no main menu within {timeout} s (status {proc.poll()}):\n{trace.text()}")
            title = trace.find(lambda e: e.get("event") == "title")
            shown_s = None
            if display:
                deadline = start + timeout
                while not visible(display, proc.pid) and time.monotonic() < deadline:
                    time.sleep(0.002)
                shown_s = time.monotonic() - start
            return {"menu": menu_s, "shown": shown_s,
                    "trace_ms": menu["ms"] - (title["ms"] if title else 0)}
        finally:
            h.end_process(proc, 10)


def report(name, runs, key):
    values = [r[key] for r in runs if r[key] is not None]
    if not values:
        return
    print(f"  {name:<40} median {statistics.median(values) * 1000:7.0f} ms   "
          f"min {min(values) * 1000:7.0f} ms   max {max(values) * 1000:7.0f} ms")


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--build", required=True)
    p.add_argument("--source", required=True)
    p.add_argument("--work")
    p.add_argument("--runs", type=int, default=10)
    p.add_argument("--cmake", default="cmake")
    p.add_argument("--env", action="append", default=[], metavar="NAME=VALUE")
    args = p.parse_args()
    extra = dict(item.split("=", 1) for item in args.env)
    work = args.work or str(Path(args.build) / "bench/mainwnd/work")
    inst = h.Installation(args.build, args.source, work, args.cmake)
    print(f"installing into {inst.install} and making the demo disc ...")
    inst.make()

    platforms = [("offscreen", {**extra, "QT_QPA_PLATFORM": "offscreen"}, None)]
    xvfb = None
    if not h.missing_programs(["Xvfb", "xdotool"]):
        xvfb = h.Xvfb()
        display = xvfb.start()
        platforms.append((f"Xvfb {display}", {**extra, "QT_QPA_PLATFORM": "xcb", "DISPLAY": display}, display))
    else:
        print("Xvfb or xdotool missing: offscreen only (scripts/deps/e2e.txt)")
    print(f"load average {os.getloadavg()[0]:.1f} on {os.cpu_count()} processors")
    try:
        for name, env, display in platforms:
            one_run(inst, env, display)  # warm-up: page cache, font cache
            runs = []
            for _ in range(args.runs):
                runs.append(one_run(inst, env, display))
            print(f"{name}, {args.runs} runs:")
            report("process start -> main menu (trace line)", runs, "menu")
            if display:
                report("process start -> main window visible", runs, "shown")
            values = [r["trace_ms"] / 1000 for r in runs]
            print(f"  {'title loaded -> main menu (trace ms)':<40} median {statistics.median(values) * 1000:7.0f} ms")
    finally:
        if xvfb:
            xvfb.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main())
