#!/usr/bin/env python3
"""Start-up and memory of the installed player on the demo disc, side by side with their
anchors in the same run:
- from the process start to the main menu painted (the trace's "shown" line; the speech
  engine and the title then still load) and to the initialisation's end (its "screen
  0 -> 10" line, written once the speech engine is initialised and the title and its
  film opened), under QT_QPA_PLATFORM=offscreen and under a private Xvfb; there also to
  the main window (the main menu's size, not the splash) being visible by xdotool,
  against a bare Qt window showing the main menu's picture (bench_bare_window, built
  with this benchmark) found the same way, runs alternating;
- resident memory (VmRSS) half a second after the main menu is visible, against the bare
  window's;
- resident memory while the demo film plays in the film screen (the most over 8 s),
  against mpv --vo=x11 playing the same film file, each --film-runs times (medians).
Each run is ended with SIGTERM. One warm-up run per platform is not counted.

usage: startup_bench.py --build BUILD_DIR --source SOURCE_DIR [--runs 10] [--film-runs 3] [--latency] [--work DIR]
                        [--cmake CMAKE]
                        [--bare BARE_WINDOW] [--env NAME=VALUE ...]

--env adds a variable to the player's environment (e.g. TALVENOR_SPEECH_REALTIME=1). --latency
also runs bench/board's board_latency_bench --quick afterwards and prints its table, so the
three figures a learner feels come from one run."""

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


def own_windows(display, pid):
    """The visible windows whose _NET_WM_PID is pid. xdotool's --pid search also answers
    the root window (which has no such property), and the root is as large as the main
    menu: each window found is checked."""
    found = xdo(display, "search", "--onlyvisible", "--pid", pid, "").split()
    return [wid for wid in found if xdo(display, "getwindowpid", wid).strip() == str(pid)]


def visible(display, pid):
    return bool(own_windows(display, pid))


def rss_mb(pid):
    try:
        for line in Path(f"/proc/{pid}/status").read_text().splitlines():
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    except OSError:
        pass
    return None


def wait_visible(display, proc, start, timeout, size=None):
    """Seconds from start until a window of proc is visible; with size, a window of that
    size (the main window, not the splash before it)."""
    while True:
        if size is None:
            if visible(display, proc.pid):
                break
        elif any(window_size(display, wid) == tuple(size) for wid in own_windows(display, proc.pid)):
            break
        if time.monotonic() > start + timeout or proc.poll() is not None:
            return None
        time.sleep(0.002)
    return time.monotonic() - start


def window_size(display, wid):
    g = dict(line.split("=", 1) for line in xdo(display, "getwindowgeometry", "--shell", wid).split())
    return (int(g["WIDTH"]), int(g["HEIGHT"])) if g else None


def bare_run(bare, picture, display, timeout=30):
    env = {"PATH": "/usr/bin:/bin", "DISPLAY": display, "QT_QPA_PLATFORM": "xcb", "LANG": "C.UTF-8"}
    start = time.monotonic()
    proc = subprocess.Popen([bare, str(picture)], env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                            text=True)
    try:
        shown = wait_visible(display, proc, start, timeout)
        line = proc.stdout.readline().split()  # "painted MS"
        time.sleep(0.5)
        return {"shown": shown, "rss": rss_mb(proc.pid),
                "painted_s": int(line[1]) / 1000 if len(line) == 2 and line[0] == "painted" else None}
    finally:
        h.end_process(proc, 10)


def most_rss(pid, seconds):
    most = 0.0
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        r = rss_mb(pid)
        if r is None:
            break
        most = max(most, r)
        time.sleep(0.25)
    return most


def xdo(display, *args):
    r = subprocess.run(["xdotool", *map(str, args)], capture_output=True, text=True,
                       env={"DISPLAY": display, "PATH": "/usr/bin:/bin"})
    return r.stdout


def click(display, origin, rect):
    xdo(display, "mousemove", "--sync", origin[0] + (rect[0] + rect[2]) // 2, origin[1] + (rect[1] + rect[3]) // 2)
    time.sleep(0.05)
    xdo(display, "click", 1)


def main_window(display, proc, size, timeout):
    """The player's visible window of the main menu's size (not the splash), or None."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline and proc.poll() is None:
        for wid in own_windows(display, proc.pid):
            g = dict(line.split("=", 1) for line in xdo(display, "getwindowgeometry", "--shell", wid).split())
            if g and (int(g["WIDTH"]), int(g["HEIGHT"])) == tuple(size):
                time.sleep(0.5)  # its pictures painted
                return wid
        time.sleep(0.05)
    return None


def film_memory(inst, extra_env, display, seconds=8, timeout=30):
    """(player MB, mpv MB) while the demo film plays; None where it could not be measured."""
    trace = h.Trace(inst.work / "trace.log")
    trace.path.unlink(missing_ok=True)
    env = inst.env({"TALVENOR_TRACE": str(trace.path), "TALVENOR_MSGBOX_ANSWERS": "Yes", **extra_env})
    player = None
    with open(inst.work / "player.log", "ab") as log:
        proc = subprocess.Popen([str(inst.install / "Talvenor_Ani.exe")], cwd=inst.work, env=env,
                                stdout=log, stderr=subprocess.STDOUT)
        try:
            wid = main_window(display, proc, inst.window_size("main"), timeout)
            if wid:
                g = dict(line.split("=", 1) for line in xdo(display, "getwindowgeometry", "--shell", wid).split())
                origin = (int(g["X"]), int(g["Y"]))
                main = inst.skin_rects("main")
                # The film screen wants a learner: a new one is added and logged in.
                time.sleep(1.0)
                click(display, origin, main[1 + h.MAIN_IDS.index(1076)])
                dlg = main_window(display, proc, inst.dialog_size("login"), 5)
                if dlg:
                    g = dict(line.split("=", 1) for line in xdo(display, "getwindowgeometry", "--shell", dlg).split())
                    at = (int(g["X"]), int(g["Y"]))
                    click(display, at, h.LOGIN_NAME_EDIT)
                    xdo(display, "type", "--delay", 20, "bench")
                    click(display, at, h.LOGIN_ADD)
                    time.sleep(0.2)
                    click(display, at, h.LOGIN_LOGIN)
                    time.sleep(0.5)
                click(display, origin, main[1 + h.MAIN_IDS.index(1001)])
                if trace.wait_for(lambda e: h.is_screen(e, 10, 20), 10, proc, poll=0.01):
                    time.sleep(0.5)
                    placed, ids = h.SCREENS["movie"]
                    movie = inst.skin_rects("movie")
                    g = dict(line.split("=", 1) for line in xdo(display, "getwindowgeometry", "--shell", wid).split())
                    click(display, (int(g["X"]), int(g["Y"])), movie[1 + placed + ids.index(1005)])
                    time.sleep(1.0)
                    player = most_rss(proc.pid, seconds)
        finally:
            h.end_process(proc, 10)
    films = [p for p in inst.disc.rglob("*") if p.name.lower() == "music01.dat"]
    mpv = None
    if films and not h.missing_programs(["mpv"]):
        proc = subprocess.Popen(["mpv", "--no-config", "--really-quiet", "--vo=x11", "--ao=null", str(films[0])],
                                env={"PATH": "/usr/bin:/bin", "DISPLAY": display, "HOME": str(inst.home)},
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            time.sleep(1.5)
            mpv = most_rss(proc.pid, seconds)
        finally:
            h.end_process(proc, 10)
    return player, mpv


def one_run(inst, extra_env, display=None, timeout=30):
    trace = h.Trace(inst.work / "trace.log")
    trace.path.unlink(missing_ok=True)
    env = inst.env({"TALVENOR_TRACE": str(trace.path), **extra_env})
    with open(inst.work / "player.log", "ab") as log:
        start = time.monotonic()
        proc = subprocess.Popen([str(inst.install / "Talvenor_Ani.exe")], cwd=inst.work, env=env,
                                stdout=log, stderr=subprocess.STDOUT)
        try:
            # The main window of the main menu's size (the splash comes before it).
            shown_s = wait_visible(display, proc, start, timeout, inst.window_size("main")) if display else None
            menu = trace.wait_for(lambda e: h.is_screen(e, 0, 10), timeout, proc, poll=0.001)
            menu_s = time.monotonic() - start
            if menu is None:
                raise h.HarnessError(f"no main menu within {timeout} s (status {proc.poll()}):\n{trace.text()}")
            title = trace.find(lambda e: e.get("event") == "title")
            painted = trace.find(lambda e: e.get("event") == "shown")
            time.sleep(0.5)
            return {"menu": menu_s, "shown": shown_s, "rss": rss_mb(proc.pid), "menu_ms": menu["ms"],
                    "painted_ms": painted["ms"] if painted else None,
                    "trace_ms": menu["ms"] - (title["ms"] if title else 0)}
        finally:
            h.end_process(proc, 10)


def report(name, runs, key, scale=1000, unit="ms"):
    values = [r[key] for r in runs if r.get(key) is not None]
    if not values:
        return None
    print(f"  {name:<44} median {statistics.median(values) * scale:7.0f} {unit}   "
          f"min {min(values) * scale:7.0f} {unit}   max {max(values) * scale:7.0f} {unit}")
    return statistics.median(values)


def ratio(name, ours, anchor, target):
    if ours is None or not anchor:
        print(f"  {name:<44} not measured")
        return
    r = ours / anchor
    verdict = "" if target is None else f"   (target <= {target} x: {'met' if r <= target else 'NOT met'})"
    print(f"  {name:<44} {r:5.2f} x{verdict}")


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--build", required=True)
    p.add_argument("--source", required=True)
    p.add_argument("--work")
    p.add_argument("--runs", type=int, default=10)
    p.add_argument("--film-runs", type=int, default=3)
    p.add_argument("--latency", action="store_true", help="also run bench/board's verdict latency benchmark")
    p.add_argument("--cmake", default="cmake")
    p.add_argument("--env", action="append", default=[], metavar="NAME=VALUE")
    p.add_argument("--bare", help="the bare window program (bench_bare_window)")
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
            bare = args.bare if display and args.bare else None
            picture = inst.install / "skin/ani/main/main.bmp"
            one_run(inst, env, display)  # warm-up: page cache, font cache
            if bare:
                bare_run(bare, picture, display)
            runs, bares = [], []
            for _ in range(args.runs):
                runs.append(one_run(inst, env, display))
                if bare:
                    bares.append(bare_run(bare, picture, display))
            print(f"{name}, {args.runs} runs:")
            for r in runs:
                r["menu_ms_s"] = r["menu_ms"] / 1000
                r["trace_s"] = r["trace_ms"] / 1000
                r["painted_s"] = None if r["painted_ms"] is None else r["painted_ms"] / 1000
            report("process start -> main menu painted (trace)", runs, "painted_s")
            report("process start -> initialisation done", runs, "menu")
            report("  the same by the trace's own ms", runs, "menu_ms_s")
            report("  title loaded -> main menu (trace ms)", runs, "trace_s")
            shown = report("process start -> main window visible (xdotool)", runs, "shown") if display else None
            rss = report("memory at the main menu (VmRSS)", runs, "rss", scale=1, unit="MB")
            if bare:
                bare_painted = report("bare window: process start -> painted", bares, "painted_s")
                bare_shown = report("bare window: process start -> visible (xdotool)", bares, "shown")
                bare_rss = report("bare window: memory (VmRSS)", bares, "rss", scale=1, unit="MB")
                painted = statistics.median([r["painted_s"] for r in runs if r.get("painted_s") is not None] or [0])
                ratio("start-up painted, player / bare window", painted or None, bare_painted, 2.5)
                ratio("start-up visible, player / bare window", shown, bare_shown, 2.5)
                ratio("memory at the main menu, player / bare window", rss, bare_rss, None)
                if rss is not None:
                    print(f"  {'memory at the main menu':<44} {rss:5.0f} MB   (target <= 130 MB: "
                          f"{'met' if rss <= 130 else 'NOT met'})")
            if display:
                films = [film_memory(inst, env, display) for _ in range(args.film_runs)]
                player_runs = [{"rss": p} for p, _ in films]
                mpv_runs = [{"rss": m} for _, m in films]
                player_film = report(f"film playing, player (VmRSS, most), {args.film_runs} runs", player_runs,
                                     "rss", scale=1, unit="MB")
                mpv_film = report("film playing, mpv --vo=x11 (VmRSS, most)", mpv_runs, "rss", scale=1, unit="MB")
                ratio("memory during the film, player / mpv", player_film, mpv_film, 1.8)
    finally:
        if xvfb:
            xvfb.stop()
    if args.latency:
        # The third figure a learner feels, from its own benchmark: the verdict after the
        # last word on the real engine (bench/board, --quick).
        latency = Path(args.build) / "bench/board/board_latency_bench"
        if not latency.exists():
            print(f"verdict latency: {latency} not built")
        else:
            out = subprocess.run([str(latency), "--quick"], capture_output=True, text=True).stdout
            print("verdict latency (board_latency_bench --quick):")
            for line in out.splitlines():
                if line.startswith(("early end", "trailing silence", "  last word", "    ", "            ")):
                    print("  " + line)
    return 0


if __name__ == "__main__":
    sys.exit(main())
