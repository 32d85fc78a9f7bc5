#!/usr/bin/env python3
"""One run of the installed player on the demo disc under a private Xvfb, driven by real
pointer clicks and keys (xdotool) at the skin's own rectangles: the main menu painted,
a new learner logged in, the film screen entered, Enter and Escape pressed, the film
played with its first caption in step, the Korean caption turned off, full screen, the
control bar and back, home, close and Yes. Checks the trace, the message-box log, the exit status and the learner's files.

usage: player_e2e_test.py --build BUILD_DIR --source SOURCE_DIR --work WORK_DIR [--cmake CMAKE]

WORK_DIR keeps what the run leaves: main-menu.png (the painted main menu), trace.log,
msgbox.log, player.log, failure.png when a step fails."""

import argparse
import json
import shutil
import struct
import subprocess
import sys
import time
import traceback
from pathlib import Path

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, str(Path(__file__).resolve().parent))
import player_harness as h  # noqa: E402

SKIP = 77  # ctest's SKIP_RETURN_CODE for this test
LEARNER = "Mina"
EXIT_QUESTION = "Talvenor를 종료 하시겠습니까 ?"
# The login dialog's name edit in pixels: dialog units (125, 126, 96, 12) of its 9 pt font,
# 7 x 12 pixels per 4 x 8 units.
NAME_EDIT = (125 * 7 // 4, 126 * 12 // 8, (125 + 96) * 7 // 4, (126 + 12) * 12 // 8)
# Its picture buttons, in client pixels.
LOGIN_ADD = (203, 222, 287, 243)
LOGIN_LOGIN = (226, 261, 284, 294)
# Distinct colours a painted skin screen has at least (a blank or one-colour window has 1).
MIN_COLOURS = 64
# Share of the main window's pixels that must be the skin's main picture (the controls
# draw their own pictures over parts of it).
MIN_PICTURE_MATCH = 0.9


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
        self.soft_failures = []

    # --- X

    def x(self, *args):
        r = subprocess.run(["xdotool", *map(str, args)], capture_output=True, text=True,
                           env={"DISPLAY": self.display, "PATH": "/usr/bin:/bin"})
        return r.stdout if r.returncode == 0 else ""

    def visible_windows(self):
        """Visible windows of the player: {id: (x, y, width, height)}."""
        out = {}
        for wid in self.x("search", "--onlyvisible", "--pid", self.proc.pid, "").split():
            g = dict(line.split("=", 1) for line in self.x("getwindowgeometry", "--shell", wid).split())
            if g:
                out[wid] = (int(g["X"]), int(g["Y"]), int(g["WIDTH"]), int(g["HEIGHT"]))
        return out

    def wait_window(self, width, height, timeout=10):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline and self.proc.poll() is None:
            for geometry in self.visible_windows().values():
                if geometry[2:] == (width, height):
                    return geometry
            time.sleep(0.05)
        raise StepFailed(f"no visible {width} x {height} window of the player within {timeout} s "
                         f"(windows: {self.visible_windows() if self.proc.poll() is None else 'player ended'})")

    def click(self, origin, rect, what):
        cx = origin[0] + (rect[0] + rect[2]) // 2
        cy = origin[1] + (rect[1] + rect[3]) // 2
        print(f"  click {what} at ({cx}, {cy})")
        self.x("mousemove", "--sync", cx, cy)
        time.sleep(0.05)
        self.x("click", 1)

    def key(self, name):
        print(f"  key {name}")
        self.x("key", name)

    def screen_size(self):
        w, hgt = self.x("getdisplaygeometry").split()
        return int(w), int(hgt)

    def screenshot(self, name):
        path = self.work / name
        size = "%dx%d" % self.screen_size()
        subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-f", "x11grab", "-video_size", size,
                        "-i", self.display, "-frames:v", "1", str(path)], check=True)
        return path

    def pixels(self, png, geometry):
        """Rows of RGB bytes of the window's area in a screenshot."""
        x, y, w, hgt = geometry
        raw = subprocess.run(["ffmpeg", "-loglevel", "error", "-i", str(png), "-vf", f"crop={w}:{hgt}:{x}:{y}",
                              "-f", "rawvideo", "-pix_fmt", "rgb24", "-"], capture_output=True, check=True).stdout
        if len(raw) != w * hgt * 3:
            raise StepFailed(f"the screenshot crop gave {len(raw)} bytes, not {w * hgt * 3}")
        return [raw[r * w * 3:(r + 1) * w * 3] for r in range(hgt)]

    # --- checks

    def begin(self, step):
        self.step = step
        print(f"step: {step}")

    def alive(self):
        if self.proc.poll() is not None:
            raise StepFailed(f"the player ended with status {self.proc.returncode}")

    def expect_trace(self, predicate, what, timeout=5):
        e = self.trace.wait_for(predicate, timeout, self.proc)
        if e is None:
            raise StepFailed(f"the trace has no {what} within {timeout} s")
        return e

    def soft(self, ok, message):
        # A check whose failure does not stop the walk: the rest still runs and reports.
        if not ok:
            print(f"  FAILED: {message}")
            self.soft_failures.append(f"{self.step}: {message}")

    # --- the walk

    def main(self):
        self.begin("installing the player and making the demo disc")
        self.inst.make()
        main_rects = self.inst.skin_rects("main")
        movie_rects = self.inst.skin_rects("movie")
        # Rectangles: the window, the placed windows, then the controls in table order.
        main_ids = [1075, 1011, 1012, 1010, 1001, 1002, 1003, 1004, 1013, 1074, 1076, 1103, 1104, 1153, 1154]
        movie_ids = [1009, 1077, 1055, 1056, 1057, 1058, 1030, 1019, 1054, 1005, 1006, 1007, 1079,
                     1016, 1017, 1020, 1053, 1080, 1081, 1082]
        button = {i: main_rects[1 + k] for k, i in enumerate(main_ids)}
        movie = {i: movie_rects[2 + k] for k, i in enumerate(movie_ids)}
        home = movie[1009]
        win_w, win_h = main_rects[0][2] - main_rects[0][0], main_rects[0][3] - main_rects[0][1]
        login_w, login_h, _ = self.inst.picture("other/login.bmp")
        main_picture = self.inst.picture("main/main.bmp")
        film = json.loads((self.inst.source / "resources/demo/captions01.json").read_text(encoding="utf-8"))

        self.begin("starting Xvfb and the player")
        self.display = self.xvfb.start()
        self.log = open(self.work / "player.log", "wb")
        started = time.monotonic()
        self.proc = subprocess.Popen(
            [str(self.inst.install / "Talvenor_Ani.exe")], cwd=self.work, stdout=self.log, stderr=subprocess.STDOUT,
            env=self.inst.env({"DISPLAY": self.display, "QT_QPA_PLATFORM": "xcb",
                               "TALVENOR_TRACE": str(self.trace.path),
                               "TALVENOR_MSGBOX_LOG": str(self.msgbox_log),
                               "TALVENOR_MSGBOX_ANSWERS": "Yes"}))

        self.begin("main menu shown")
        title = self.expect_trace(lambda e: e.get("event") == "title", "title load", 20)
        self.soft(title.get("part") == 0 and title.get("captions") == len(film["captions"])
                  and title.get("duration", 0) > 0,
                  f"title line {title}: want part 0, {len(film['captions'])} captions, a duration")
        self.expect_trace(lambda e: h.is_screen(e, 0, 10), "switch to the main menu (0 -> 10)", 20)
        origin = self.wait_window(win_w, win_h)[:2]
        print(f"  main window at {origin}, {time.monotonic() - started:.2f} s after start")
        screen_w, screen_h = self.screen_size()
        self.soft(origin == ((screen_w - win_w) // 2, (screen_h - win_h) // 2),
                  f"main window at {origin}, not centred on the {screen_w} x {screen_h} screen")

        self.begin("main menu painted")
        colours = match = 0
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline:
            shot = self.screenshot("main-menu.png")
            rows = self.pixels(shot, (*origin, win_w, win_h))
            colours = len({row[i:i + 3] for row in rows for i in range(0, len(row), 3)})
            same = sum(1 for a, b in zip(b"".join(rows), b"".join(main_picture[2])) if a == b)
            match = same / (win_w * win_h * 3)
            if colours >= MIN_COLOURS and match >= MIN_PICTURE_MATCH:
                break
            time.sleep(0.2)
        print(f"  {colours} colours, {match:.0%} of the window is the skin's main picture ({shot})")
        if colours < MIN_COLOURS or match < MIN_PICTURE_MATCH:
            raise StepFailed(f"the main window shows {colours} colours and {match:.0%} of main.bmp "
                             f"(want >= {MIN_COLOURS} and >= {MIN_PICTURE_MATCH:.0%})")

        self.begin(f"log in as the new learner {LEARNER!r}")
        self.click(origin, button[1076], "user choice (1076)")
        self.expect_trace(lambda e: e.get("event") == "command" and e.get("id") == 1076, "command 1076")
        dlg = self.wait_window(login_w, login_h, 5)[:2]
        time.sleep(0.2)
        self.click(dlg, NAME_EDIT, "name edit")
        print(f"  type {LEARNER!r}")
        self.x("type", "--delay", 20, LEARNER)
        self.click(dlg, LOGIN_ADD, "add")
        time.sleep(0.2)
        self.click(dlg, LOGIN_LOGIN, "log in")
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline and any(g[2:] == (login_w, login_h) for g in self.visible_windows().values()):
            time.sleep(0.05)
        self.alive()
        if any(g[2:] == (login_w, login_h) for g in self.visible_windows().values()):
            raise StepFailed("the login dialog is still open 5 s after log-in was clicked")
        # The list is written once the dialog has closed; a loaded disk may take a while.
        deadline = time.monotonic() + 10
        names = read_user_list(self.inst.install / "user/userlist.lst")
        while names != {0: LEARNER.encode()} and time.monotonic() < deadline:
            time.sleep(0.1)
            names = read_user_list(self.inst.install / "user/userlist.lst")
        if names != {0: LEARNER.encode()}:
            raise StepFailed(f"user/userlist.lst holds {names}, not slot 0 {LEARNER!r}")

        self.begin("film screen")
        self.click(origin, button[1001], "film (1001)")
        self.expect_trace(lambda e: h.is_screen(e, 10, 20), "switch 10 -> 20")

        self.begin("Enter and Escape on the film screen")
        before = len(self.trace.events())
        self.key("Return")
        time.sleep(0.5)
        self.alive()
        self.key("Escape")
        time.sleep(0.5)
        self.alive()
        keys = [(e.get("screen"), e.get("id")) for e in self.trace.events()[before:] if e.get("event") == "command"]
        self.soft(keys == [(20, 1), (20, 2)], f"Enter and Escape gave the commands {keys}, want [(20, 1), (20, 2)]")
        switches = [e for e in self.trace.events()[before:] if e.get("event") == "screen"]
        self.soft(not switches, f"Enter or Escape switched the screen: {switches}")

        self.begin("play: the first caption in step with the film")
        self.click(origin, movie[1005], "play (1005)")
        play = self.expect_trace(lambda e: e.get("event") == "command" and e.get("id") == 1005, "play command")
        first = self.expect_trace(lambda e: e.get("event") == "caption" and e.get("index") == 0
                                  and e.get("screen") == 20, "first caption", 8)
        want = film["captions"][0]["texts"][0] + "\r\n" + film["captions"][0]["texts"][1]
        self.soft(first.get("text") == want, f"first caption text {first.get('text')!r}, want {want!r}")
        # The film starts at 0 when play is pressed; the caption is due at its start time
        # and shown within one 300 ms tick of it (plus the film's own start-up).
        lag = first["ms"] - play["ms"] - film["captions"][0]["start"] * 1000
        print(f"  first caption {lag:.0f} ms after its start time")
        self.soft(-50 <= lag <= 300 + 200, f"first caption shown {lag:.0f} ms after its start time")

        self.begin("Korean caption off")
        self.click(origin, movie[1081], "Korean caption (1081)")
        shown = self.expect_trace(lambda e: e.get("event") == "caption" and e["ms"] > first["ms"]
                                  and e.get("screen") == 20, "caption after the toggle")
        self.soft("\r\n" not in shown.get("text", "") and shown.get("text", "").isascii(),
                  f"with Korean off the caption is {shown.get('text')!r}")

        self.begin("full screen, control bar, back")
        self.click(origin, movie[1055], "full screen (1055)")
        self.expect_trace(lambda e: h.is_screen(e, 20, 70), "switch 20 -> 70")
        time.sleep(0.5)
        width, height = self.screen_size()
        print(f"  pointer to the bottom band at (200, {height - 5})")
        self.x("mousemove", "--sync", 200, height - 5)
        self.x("mousemove_relative", "--sync", 0, 1)
        self.expect_trace(lambda e: h.is_screen(e, 70, 80), "switch 70 -> 80")
        time.sleep(0.3)
        self.key("Escape")
        self.expect_trace(lambda e: h.is_screen(e, 80, 20), "switch 80 -> 20")
        time.sleep(0.5)

        self.begin("home")
        self.click(origin, home, "home (1009)")
        self.expect_trace(lambda e: h.is_screen(e, 20, 10), "switch 20 -> 10")

        self.begin("close and Yes")
        self.click(origin, button[1010], "close (1010)")
        try:
            status = self.proc.wait(5)
        except subprocess.TimeoutExpired:
            raise StepFailed("the player is still running 5 s after close was answered Yes") from None
        if status != 0:
            raise StepFailed(f"the player ended with status {status}, not 0")
        boxes = read_json_lines(self.msgbox_log)
        want = {"caption": "Talvenor", "text": EXIT_QUESTION, "buttons": "YESNO", "answer": "Yes"}
        self.soft(boxes == [want], f"message boxes {boxes}, want only {want}")

        self.begin("the trace of the whole run")
        seen = [summary(e) for e in self.trace.events() if e.get("event") in ("screen", "command", "msgbox")]
        expected = [("screen", 0, 10), ("command", 10, 1076), ("command", 10, 1001), ("screen", 10, 20),
                    ("command", 20, 1), ("command", 20, 2), ("command", 20, 1005), ("command", 20, 1081),
                    ("command", 20, 1055), ("screen", 20, 70), ("screen", 70, 80), ("command", 80, 2),
                    ("screen", 80, 20), ("command", 20, 1009), ("screen", 20, 10),
                    ("command", 10, 1010), ("msgbox", "Talvenor", EXIT_QUESTION, "Yes")]
        self.soft(seen == expected, "trace events differ:\n    want " + "\n         ".join(map(str, expected))
                  + "\n    got  " + "\n         ".join(map(str, seen)))

        self.begin("the learner's files after the exit")
        movie_id = film["movieId"]
        score = self.inst.install / "user" / f"00{movie_id >> 16:04x}.usr"
        data = score.read_bytes() if score.exists() else b""
        slots = film["scoreSlotCount"]
        self.soft(data[:17] == b"QV_USER_SCORE_100" and len(data) == 45 + 3 * slots,
                  f"{score.name}: {len(data)} bytes starting {data[:17]!r}, want the score file of {slots} slots")
        profile = self.inst.reg("get", "HKCU", h.PLAYER_KEY + "\\user", "userName").strip()
        self.soft(profile == LEARNER, f"the profile's userName is {profile!r}, not {LEARNER!r}")

    def stop(self, failed):
        """Ends the player and the X server, after a screenshot when the walk failed while
        the player was up. Prints nothing, so that a closed output cannot leave them running."""
        note = None
        try:
            if failed and self.proc is not None and self.proc.poll() is None:
                try:
                    note = f"screenshot at the failure: {self.screenshot('failure.png')}"
                except Exception as e:  # the display may be gone already
                    note = f"(no screenshot: {e})"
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
        return note

    def report(self, error, note):
        failed = error is not None or self.soft_failures
        if note:
            print(note)
        if not failed:
            # The screenshot and the logs stay; the installation and the disc go.
            for folder in (self.inst.install, self.inst.disc):
                shutil.rmtree(folder, ignore_errors=True)
            return 0
        if error is not None:
            print(f"\nFAILED at step '{self.step}': {error}")
        for f in self.soft_failures:
            print(f"FAILED: {f}")
        print(f"\n--- trace ({self.trace.path})\n{self.trace.text()}")
        if self.msgbox_log.exists():
            print(f"--- message boxes ({self.msgbox_log})\n{self.msgbox_log.read_text(encoding='utf-8')}")
        player_log = self.work / "player.log"
        if player_log.exists():
            print(f"--- player output ({player_log})\n{player_log.read_text(errors='replace')[-4000:]}")
        return 1


def summary(e):
    if e["event"] == "screen":
        return ("screen", e.get("from"), e.get("to"))
    if e["event"] == "command":
        return ("command", e.get("screen"), e.get("id"))
    return ("msgbox", e.get("caption"), e.get("text"), e.get("answer"))


def read_json_lines(path):
    if not Path(path).exists():
        return []
    return [json.loads(line) for line in Path(path).read_text(encoding="utf-8").splitlines() if line.strip()]


def read_user_list(path):
    """{slot: name bytes} of a userlist.lst."""
    path = Path(path)
    if not path.exists():
        return {}
    data = path.read_bytes()
    if data[:16] != b"QV_USER_LIST_100":
        return {"bad magic": data[:16]}
    count, = struct.unpack_from("<i", data, 16)
    names, pos = {}, 20
    for _ in range(count):
        slot, length = struct.unpack_from("<ii", data, pos)
        names[slot] = data[pos + 8:pos + 8 + length]
        pos += 8 + length
    return names


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--build", required=True)
    p.add_argument("--source", required=True)
    p.add_argument("--work", required=True)
    p.add_argument("--cmake", default="cmake")
    args = p.parse_args()
    missing = h.missing_programs(["Xvfb", "xdotool", "ffmpeg"])
    if missing:
        print(f"skipped: {', '.join(missing)} not installed (scripts/deps/e2e.txt)")
        return SKIP
    run = Run(args)
    started = time.monotonic()
    error = None
    try:
        run.main()
    except (StepFailed, h.HarnessError, OSError, subprocess.CalledProcessError) as e:
        error = e
    except Exception as e:  # a fault of the script itself: the same report, with where
        error = f"{type(e).__name__}: {e}\n{traceback.format_exc()}"
    finally:
        note = run.stop(error is not None or bool(run.soft_failures))
    status = run.report(error, note)
    print(f"{'passed' if status == 0 else 'failed'} in {time.monotonic() - started:.1f} s; files in {run.work}")
    return status


if __name__ == "__main__":
    sys.exit(main())
