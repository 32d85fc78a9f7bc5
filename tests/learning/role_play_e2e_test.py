#!/usr/bin/env python3
"""Role-play on the installed player with the program's own speech engine: the demo disc
under a private Xvfb, driven by real clicks (xdotool). A learner logs in, chooses Mina in
the role dialog and plays the film; at Mina's first line the engine listens to a WAV made
with espeak-ng (TALVENOR_SPEECH_INPUT=file:...) that holds first a different sentence and
then the line itself. The different sentence must score below 3000 (the retry), the line
itself at least 3000; the score is recorded, and after the exit the score file holds it.
Mina's next line finds the input used up: the engine reports no match without listening,
and the screen waits with its indicator idle.

usage: role_play_e2e_test.py --build BUILD_DIR --source SOURCE_DIR --work WORK_DIR [--cmake CMAKE]

WORK_DIR keeps what the run leaves: the screenshots (role-dialog.png, role-chosen.png,
listening.png, idle.png), trace.log, msgbox.log, player.log, learner.wav."""

import argparse
import json
import struct
import subprocess
import sys
import time
import traceback
import wave
from pathlib import Path

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "e2e"))
import player_harness as h  # noqa: E402

SKIP = 77
LEARNER = "Mina"
WM_SPEECH_RESULT, WM_SPEECH_NOMATCH = 0x7EA, 0x7EB
THRESHOLD = 3000  # study level 0
LINE = 0  # Mina's first line, "Good morning, Leo. Did you sleep well?"
OTHER_SENTENCE = "Please open the window and close the door."
NAME_EDIT = (125 * 7 // 4, 126 * 12 // 8, (125 + 96) * 7 // 4, (126 + 12) * 12 // 8)
LOGIN_ADD = (203, 222, 287, 243)
LOGIN_LOGIN = (226, 261, 284, 294)
ROLE_OK = (91, 280, 148, 314)
# The role dialog's list: dialog units (8, 23) of its 9 pt font; the second entry (Mina,
# after the Captain, who has the most lines) lies at this height for any entry height
# from 13 to 26 pixels.
ROLE_ENTRY_1 = (40, 60, 80, 64)
MAIN_IDS = [1075, 1011, 1012, 1010, 1001, 1002, 1003, 1004, 1013, 1074, 1076, 1103, 1104, 1153, 1154]
ROLE_IDS = [1021, 1083, 1084, 1059, 1060, 1061, 1085, 1043, 1121, 1086, 1062, 1014, 1042, 1015, 1087,
            1022, 1023, 1026, 1041, 1088, 1089, 1063]


class StepFailed(Exception):
    pass


def speech(e, msg):
    return e.get("event") == "speech" and e.get("msg") == msg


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

    def make_learner(self):
        """learner.wav: silence, the other sentence, silence, the line, silence."""
        film = json.loads((self.inst.source / "resources/demo/captions01.json").read_text(encoding="utf-8"))
        line = film["captions"][LINE]["texts"][0]
        parts = []
        for k, text in enumerate((OTHER_SENTENCE, line)):
            path = self.work / f"say{k}.wav"
            h.run(["espeak-ng", "-v", "en-us", "-w", str(path), text])
            with wave.open(str(path)) as w:
                params, frames = w.getparams(), w.readframes(w.getnframes())
            parts.append(frames)
        silence = lambda s: b"\0\0" * int(params.framerate * s)  # noqa: E731
        out = self.work / "learner.wav"
        with wave.open(str(out), "wb") as w:
            w.setparams(params)
            w.writeframes(silence(0.6) + parts[0] + silence(1.2) + parts[1] + silence(1.2))
        return out, film

    def main(self):
        self.begin("installing the player, making the demo disc and the learner's voice")
        self.inst.make()
        learner, film = self.make_learner()
        main_rects = self.inst.skin_rects("main")
        role_rects = self.inst.skin_rects("role")
        main_button = {i: main_rects[1 + k] for k, i in enumerate(MAIN_IDS)}
        role_button = {i: role_rects[3 + k] for k, i in enumerate(ROLE_IDS)}
        win_w, win_h = main_rects[0][2] - main_rects[0][0], main_rects[0][3] - main_rects[0][1]
        login_w, login_h, _ = self.inst.picture("other/login.bmp")
        role_w, role_h, _ = self.inst.picture("other/roleplay.bmp")

        self.begin("starting Xvfb and the player")
        self.display = self.xvfb.start()
        self.log = open(self.work / "player.log", "wb")
        self.proc = subprocess.Popen(
            [str(self.inst.install / "Talvenor_Ani.exe")], cwd=self.work, stdout=self.log, stderr=subprocess.STDOUT,
            env=self.inst.env({"DISPLAY": self.display, "QT_QPA_PLATFORM": "xcb",
                               "TALVENOR_TRACE": str(self.trace.path),
                               "TALVENOR_MSGBOX_LOG": str(self.msgbox_log),
                               "TALVENOR_MSGBOX_ANSWERS": "Yes",
                               "TALVENOR_SPEECH_INPUT": f"file:{learner}",
                               "TALVENOR_SPEECH_REALTIME": "1"}))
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

        self.begin("role-play: the role dialog, Mina chosen")
        self.click(origin, main_button[1002], "role-play (1002)")
        dlg = self.wait_window(role_w, role_h, 5)[:2]
        time.sleep(0.3)
        self.screenshot("role-dialog.png")
        self.click(dlg, ROLE_ENTRY_1, "the second character")
        time.sleep(0.3)
        self.screenshot("role-chosen.png")
        self.click(dlg, ROLE_OK, "OK")
        self.expect(lambda e: h.is_screen(e, 10, 30), "switch 10 -> 30")

        self.begin("the film plays into Mina's first line; the engine listens to the learner")
        self.click(origin, role_button[1014], "play (1014)")
        first = self.expect(lambda e: speech(e, WM_SPEECH_RESULT) or speech(e, WM_SPEECH_NOMATCH),
                            "first attempt", 30)
        print(f"  first attempt: {first}")
        # Another sentence is either no match at all or a result below the threshold:
        # both take the retry.
        if speech(first, WM_SPEECH_RESULT) and first["wParam"] >= THRESHOLD:
            raise StepFailed(f"the other sentence gave {first}, want no match or a result below {THRESHOLD}")
        time.sleep(0.8)
        self.screenshot("listening.png")
        results = []
        deadline = time.monotonic() + 30
        want = 2 if speech(first, WM_SPEECH_RESULT) else 1
        while time.monotonic() < deadline and len(results) < want:
            results = [e for e in self.trace.events() if speech(e, WM_SPEECH_RESULT)]
            time.sleep(0.05)
        if len(results) < want:
            raise StepFailed(f"no result for the line within 30 s (results {results})")
        second = results[want - 1]
        print(f"  the line itself: {second}")
        if second["wParam"] < THRESHOLD:
            raise StepFailed(f"the line itself scored {second['wParam']}, below {THRESHOLD}")
        shown = self.trace.find(lambda e: e.get("event") == "caption" and e.get("screen") == 30
                                and e.get("index") == LINE)
        if shown is None:
            raise StepFailed(f"caption {LINE} was not shown on screen 30")

        self.begin("Mina's next line: the input is used up, nothing listens")
        after = len(self.trace.events())
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline and not any(speech(e, WM_SPEECH_NOMATCH)
                                                      for e in self.trace.events()[after:]):
            time.sleep(0.05)
        if not any(speech(e, WM_SPEECH_NOMATCH) for e in self.trace.events()[after:]):
            raise StepFailed("no no-match for the next line within 30 s")
        time.sleep(1.5)
        self.screenshot("idle.png")
        if self.proc.poll() is not None:
            raise StepFailed(f"the player ended with status {self.proc.returncode}")

        self.begin("home, close and Yes")
        self.click(origin, role_button[1021], "home (1021)")
        self.expect(lambda e: h.is_screen(e, 30, 10), "switch 30 -> 10")
        self.click(origin, main_button[1010], "close (1010)")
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
        role_done = data[21:21 + n]
        average, count = struct.unpack_from("<ii", data, 21 + 3 * n)
        want = min(second["wParam"] // 70, 100)
        print(f"  role-play: {count} line(s), average {average}, lines done {list(role_done)}")
        if (count, average) != (1, want) or role_done[LINE] != 1 or sum(role_done) != 1:
            raise StepFailed(f"the score file holds count {count}, average {average}, done {list(role_done)}; "
                             f"want 1, {want}, only line {LINE}")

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
    missing = h.missing_programs(["Xvfb", "xdotool", "ffmpeg", "espeak-ng"])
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
        events = [e for e in run.trace.events() if e.get("event") != "speech" or e.get("msg") != 0x7E9]
        print("--- trace without levels\n" + "\n".join(map(json.dumps, events)))
        player_log = run.work / "player.log"
        if player_log.exists():
            print(f"--- player output\n{player_log.read_text(errors='replace')[-4000:]}")
    print(f"{'passed' if error is None else 'failed'} in {time.monotonic() - started:.1f} s; files in {run.work}")
    return 0 if error is None else 1


if __name__ == "__main__":
    sys.exit(main())
