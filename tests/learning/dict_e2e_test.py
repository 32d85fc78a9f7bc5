#!/usr/bin/env python3
"""Dictation on the installed player: the demo disc under a private Xvfb, driven by real
clicks and keys (xdotool). A learner logs in and opens the dictation screen; the first
sentence shows one blank (study level 0). The blank is typed right (in capitals, which
does not matter), Enter moves on, the second sentence's blank is typed wrong, and after
the exit the score file holds two dictation scores, 100 and 0: average 50, both
sentences done.

The blank is found in the trace, which records the sentence with its blanks each time
the screen draws it.

usage: dict_e2e_test.py --build BUILD_DIR --source SOURCE_DIR --work WORK_DIR [--cmake CMAKE]

WORK_DIR keeps what the run leaves: the screenshots (right.png, wrong.png), trace.log,
msgbox.log, player.log."""

import argparse
import json
import re
import struct
import subprocess
import sys
import time
import traceback
from pathlib import Path

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "e2e"))
import player_harness as h  # noqa: E402

SKIP = 77
LEARNER = "Mina"
NAME_EDIT = (125 * 7 // 4, 126 * 12 // 8, (125 + 96) * 7 // 4, (126 + 12) * 12 // 8)
LOGIN_ADD = (203, 222, 287, 243)
LOGIN_LOGIN = (226, 261, 284, 294)
MAIN_IDS = [1075, 1011, 1012, 1010, 1001, 1002, 1003, 1004, 1013, 1074, 1076, 1103, 1104, 1153, 1154]
DICT_WINDOWS = 6  # 1091, 1123, 1037, 1039, 1049, 1000
DICT_IDS = [1034, 1098, 1099, 1070, 1071, 1072, 1040, 1050, 1073, 1051, 1052, 1032, 1035, 1036,
            1100, 1038, 1101, 1033, 1126, 1127]
OPEN_BLANK = "(     )"


class StepFailed(Exception):
    pass


class Run:
    def __init__(self, args):
        self.inst = h.Installation(args.build, args.source, args.work, args.cmake)
        self.work = self.inst.work
        self.xvfb = h.Xvfb()
        self.display = None
        self.proc = None
        self.log = None
        self.trace = h.Trace(self.work / "trace.log")
        self.msgbox_log = self.work / "msgbox.log"
        self.step = "set-up"

    def x(self, *args):
        r = subprocess.run(["xdotool", *map(str, args)], capture_output=True, text=True,
                           env={"DISPLAY": self.display, "PATH": "/usr/bin:/bin"})
        return r.stdout if r.returncode == 0 else ""

    def windows(self):
        out = {}
        for wid in self.x("search", "--onlyvisible", "--pid", self.proc.pid, "").split():
            g = dict(line.split("=", 1) for line in self.x("getwindowgeometry", "--shell", wid).split())
            if g:
                out[wid] = (int(g["X"]), int(g["Y"]), int(g["WIDTH"]), int(g["HEIGHT"]))
        return out

    def wait_window(self, width, height, timeout=10):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline and self.proc.poll() is None:
            for g in self.windows().values():
                if g[2:] == (width, height):
                    return g
            time.sleep(0.05)
        raise StepFailed(f"no visible {width} x {height} window within {timeout} s")

    def click(self, origin, rect, what):
        cx, cy = origin[0] + (rect[0] + rect[2]) // 2, origin[1] + (rect[1] + rect[3]) // 2
        print(f"  click {what} at ({cx}, {cy})")
        self.x("mousemove", "--sync", cx, cy)
        time.sleep(0.05)
        self.x("click", 1)

    def screenshot(self, name):
        path = self.work / name
        w, hgt = self.x("getdisplaygeometry").split()
        subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-f", "x11grab", "-video_size", f"{w}x{hgt}",
                        "-i", self.display, "-frames:v", "1", str(path)], check=True)
        print(f"  screenshot {path}")
        return path

    def begin(self, step):
        self.step = step
        print(f"step: {step}")

    def expect(self, predicate, what, timeout=5):
        e = self.trace.wait_for(predicate, timeout, self.proc)
        if e is None:
            raise StepFailed(f"the trace has no {what} within {timeout} s")
        return e

    def blanked(self, index, after, what):
        """The sentence with its blanks as drawn for caption index after trace event `after`."""
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline:
            for e in self.trace.events()[after:]:
                # On entering, the sentence is drawn before the screen changes.
                if e.get("event") == "caption" and e.get("screen") in (10, 50) and e.get("index") == index:
                    return e["text"]
            # The log-in prepares the first sentence already; entering shows it as it is.
            earlier = [e for e in self.trace.events()[:after]
                       if e.get("event") == "caption" and e.get("screen") in (10, 50) and e.get("index") == index]
            if earlier and index == 0:
                return earlier[-1]["text"]
            time.sleep(0.05)
        raise StepFailed(f"the trace shows no {what} (caption {index} on screen 50)")

    def blank_word(self, sentence, shown):
        words = [w for w in re.split(r"[ `~!@#$*()\-_+=|\\\[\]{};:\",./<>?]+", sentence) if w]
        parts = shown.replace(OPEN_BLANK, "\0").split()
        if len(parts) != len(words) or parts.count("\0") != 1:
            raise StepFailed(f"{shown!r} is not {words} with one blank")
        return words[parts.index("\0")]

    def type_answer(self, text):
        print(f"  type {text!r} and Enter")
        self.x("type", "--delay", 30, text)
        time.sleep(0.1)
        self.x("key", "Return")

    def main(self):
        self.begin("installing the player and making the demo disc")
        self.inst.make()
        film = json.loads((self.inst.source / "resources/demo/captions01.json").read_text(encoding="utf-8"))
        sentences = [c["texts"][0] for c in film["captions"][:2]]
        main_rects = self.inst.skin_rects("main")
        main_button = {i: main_rects[1 + k] for k, i in enumerate(MAIN_IDS)}
        win_w, win_h = main_rects[0][2] - main_rects[0][0], main_rects[0][3] - main_rects[0][1]
        login_w, login_h, _ = self.inst.picture("other/login.bmp")

        self.begin("starting Xvfb and the player")
        self.display = self.xvfb.start()
        self.log = open(self.work / "player.log", "wb")
        self.proc = subprocess.Popen(
            [str(self.inst.install / "Talvenor_Ani.exe")], cwd=self.work, stdout=self.log, stderr=subprocess.STDOUT,
            env=self.inst.env({"DISPLAY": self.display, "QT_QPA_PLATFORM": "xcb",
                               "TALVENOR_TRACE": str(self.trace.path),
                               "TALVENOR_MSGBOX_LOG": str(self.msgbox_log),
                               "TALVENOR_MSGBOX_ANSWERS": "Yes"}))
        self.expect(lambda e: h.is_screen(e, 0, 10), "switch to the main menu", 30)
        origin = self.wait_window(win_w, win_h)[:2]

        self.begin(f"log in as {LEARNER!r}")
        self.click(origin, main_button[1076], "user choice (1076)")
        dlg = self.wait_window(login_w, login_h, 5)[:2]
        time.sleep(0.2)
        self.click(dlg, NAME_EDIT, "name edit")
        self.x("type", "--delay", 20, LEARNER)
        self.click(dlg, LOGIN_ADD, "add")
        time.sleep(0.2)
        self.click(dlg, LOGIN_LOGIN, "log in")
        time.sleep(0.5)

        self.begin("dictation: the first sentence's blank typed right")
        mark = len(self.trace.events())
        self.click(origin, main_button[1004], "dictation (1004)")
        self.expect(lambda e: h.is_screen(e, 10, 50), "switch 10 -> 50")
        first = self.blank_word(sentences[0], self.blanked(0, mark, "first sentence"))
        time.sleep(0.3)
        self.type_answer(first.upper())
        time.sleep(0.5)
        self.screenshot("right.png")

        self.begin("Enter moves on; the second sentence's blank typed wrong")
        mark = len(self.trace.events())
        self.x("key", "Return")
        second = self.blank_word(sentences[1], self.blanked(1, mark, "second sentence"))
        time.sleep(0.3)
        self.type_answer(second + "x")
        time.sleep(0.5)
        self.screenshot("wrong.png")
        if self.proc.poll() is not None:
            raise StepFailed(f"the player ended with status {self.proc.returncode}")

        self.begin("close and Yes")
        dict_rects = self.inst.skin_rects("dict")
        dict_button = {i: dict_rects[1 + DICT_WINDOWS + k] for k, i in enumerate(DICT_IDS)}
        self.click(origin, dict_button[1072], "close (1072)")
        try:
            status = self.proc.wait(10)
        except subprocess.TimeoutExpired:
            raise StepFailed("the player still runs 10 s after close") from None
        if status != 0:
            raise StepFailed(f"the player ended with status {status}")

        self.begin("the score file")
        score = self.inst.install / "user" / f"00{film['movieId'] >> 16:04x}.usr"
        data = score.read_bytes() if score.exists() else b""
        n = film["scoreSlotCount"]
        if data[:17] != b"QV_USER_SCORE_100" or len(data) != 45 + 3 * n:
            raise StepFailed(f"{score}: {len(data)} bytes starting {data[:17]!r}")
        dict_done = data[21 + 2 * n:21 + 3 * n]
        average, count = struct.unpack_from("<ii", data, 37 + 3 * n)
        print(f"  dictation: {count} sentence(s), average {average}, done {list(dict_done)}")
        if (count, average) != (2, 50) or dict_done[0] != 1 or dict_done[1] != 1 or sum(dict_done) != 2:
            raise StepFailed(f"the score file holds count {count}, average {average}, done {list(dict_done)}; "
                             "want 2, 50 (100 and 0), sentences 0 and 1")

    def stop(self, failed):
        try:
            if failed and self.proc is not None and self.proc.poll() is None:
                try:
                    self.screenshot("failure.png")
                except Exception:  # the display may be gone already
                    pass
        finally:
            if self.proc is not None and self.proc.poll() is None:
                self.proc.terminate()
                try:
                    self.proc.wait(5)
                except subprocess.TimeoutExpired:
                    self.proc.kill()
                    self.proc.wait()
            self.xvfb.stop()
            if self.log:
                self.log.close()


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--build", required=True)
    p.add_argument("--source", required=True)
    p.add_argument("--work", required=True)
    p.add_argument("--cmake", default="cmake")
    args = p.parse_args()
    missing = h.missing_programs(["Xvfb", "xdotool", "ffmpeg"])
    if missing:
        print(f"skipped: {', '.join(missing)} not installed")
        return SKIP
    run = Run(args)
    started = time.monotonic()
    error = None
    try:
        run.main()
    except (StepFailed, h.HarnessError, OSError, subprocess.CalledProcessError) as e:
        error = e
    except Exception as e:  # a fault of the script itself
        error = f"{type(e).__name__}: {e}\n{traceback.format_exc()}"
    finally:
        run.stop(error is not None)
    if error is not None:
        print(f"\nFAILED at step '{run.step}': {error}")
        print("--- trace\n" + "\n".join(map(json.dumps, run.trace.events())))
        player_log = run.work / "player.log"
        if player_log.exists():
            print(f"--- player output\n{player_log.read_text(errors='replace')[-4000:]}")
    print(f"{'passed' if error is None else 'failed'} in {time.monotonic() - started:.1f} s; files in {run.work}")
    return 0 if error is None else 1


if __name__ == "__main__":
    sys.exit(main())
