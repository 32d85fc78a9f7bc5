#!/usr/bin/env python3
"""One run of the installed player on the demo disc under a private Xvfb, driven by real
pointer clicks and keys (xdotool) at the skin's own rectangles: the main menu painted,
a new learner logged in, the film screen entered, Enter and Escape pressed, the film
played with its first caption in step, the Korean caption turned off, full screen, the
control bar and back, home, close and Yes. Checks the trace, the message-box log, the exit status and the learner's files.

usage: player_e2e_test.py --build BUILD_DIR --source SOURCE_DIR --work WORK_DIR [--cmake CMAKE]

WORK_DIR keeps what the run leaves: main-menu.png (the painted main menu), trace.log,
msgbox.log, player.log, failure.png when a step fails."""

import json
import struct
import subprocess
import sys
import time
from pathlib import Path

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, str(Path(__file__).resolve().parent))
import player_harness as h  # noqa: E402

LEARNER = "Mina"
EXIT_QUESTION = "Talvenor를 종료 하시겠습니까 ?"
# Distinct colours a painted skin screen has at least (a blank or one-colour window has 1).
MIN_COLOURS = 64
# Share of the main window's pixels that must be the skin's main picture (the controls
# draw their own pictures over parts of it).
MIN_PICTURE_MATCH = 0.9


class Run(h.PlayerWalk):
    # --- X

    def pixels(self, png, geometry):
        """Rows of RGB bytes of the window's area in a screenshot."""
        x, y, w, hgt = geometry
        raw = subprocess.run(["ffmpeg", "-loglevel", "error", "-i", str(png), "-vf", f"crop={w}:{hgt}:{x}:{y}",
                              "-f", "rawvideo", "-pix_fmt", "rgb24", "-"], capture_output=True, check=True).stdout
        if len(raw) != w * hgt * 3:
            raise h.StepFailed(f"the screenshot crop gave {len(raw)} bytes, not {w * hgt * 3}")
        return [raw[r * w * 3:(r + 1) * w * 3] for r in range(hgt)]

    # --- the walk

    def main(self):
        self.begin("installing the player and making the demo disc")
        self.inst.make()
        button = self.buttons("main", *h.SCREENS["main"])
        movie = self.buttons("movie", *h.SCREENS["movie"])
        home = movie[1009]
        win_w, win_h = self.inst.window_size("main")
        login_w, login_h = self.inst.dialog_size("login")
        main_picture = self.inst.picture("main/main.bmp")
        film = json.loads((self.inst.source / "resources/demo/captions01.json").read_text(encoding="utf-8"))

        self.begin("starting Xvfb and the player")
        started = time.monotonic()
        self.start_player()

        self.begin("main menu shown")
        title = self.expect(lambda e: e.get("event") == "title", "title load", 20)
        self.soft(title.get("part") == 0 and title.get("captions") == len(film["captions"])
                  and title.get("duration", 0) > 0,
                  f"title line {title}: want part 0, {len(film['captions'])} captions, a duration")
        self.expect(lambda e: h.is_screen(e, 0, 10), "switch to the main menu (0 -> 10)", 20)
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
            raise h.StepFailed(f"the main window shows {colours} colours and {match:.0%} of main.bmp "
                             f"(want >= {MIN_COLOURS} and >= {MIN_PICTURE_MATCH:.0%})")

        self.begin(f"log in as the new learner {LEARNER!r}")
        self.log_in(origin, button[1076], (login_w, login_h), LEARNER)
        self.expect(lambda e: e.get("event") == "command" and e.get("id") == 1076, "command 1076")
        # The list is written once the dialog has closed; a loaded disk may take a while.
        deadline = time.monotonic() + 10
        names = read_user_list(self.inst.install / "user/userlist.lst")
        while names != {0: LEARNER.encode()} and time.monotonic() < deadline:
            time.sleep(0.1)
            names = read_user_list(self.inst.install / "user/userlist.lst")
        if names != {0: LEARNER.encode()}:
            raise h.StepFailed(f"user/userlist.lst holds {names}, not slot 0 {LEARNER!r}")

        self.begin("film screen")
        self.click(origin, button[1001], "film (1001)")
        self.expect(lambda e: h.is_screen(e, 10, 20), "switch 10 -> 20")

        self.begin("Enter and Escape on the film screen")
        before = len(self.trace.events())

        def commands():
            self.alive()
            return [(e.get("screen"), e.get("id")) for e in self.trace.events()[before:] if e.get("event") == "command"]
        # Each key's command awaited before the next key; what they were is judged below.
        self.key("Return")
        h.settled(commands, lambda c: len(c) >= 1, 10)
        self.key("Escape")
        keys = h.settled(commands, lambda c: len(c) >= 2, 10)
        self.soft(keys == [(20, 1), (20, 2)], f"Enter and Escape gave the commands {keys}, want [(20, 1), (20, 2)]")
        switches = [e for e in self.trace.events()[before:] if e.get("event") == "screen"]
        self.soft(not switches, f"Enter or Escape switched the screen: {switches}")

        self.begin("play: the first caption in step with the film")
        self.click(origin, movie[1005], "play (1005)")
        play = self.expect(lambda e: e.get("event") == "command" and e.get("id") == 1005, "play command")
        first = self.expect(lambda e: e.get("event") == "caption" and e.get("index") == 0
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
        shown = self.expect(lambda e: e.get("event") == "caption" and e["ms"] > first["ms"]
                                  and e.get("screen") == 20, "caption after the toggle")
        self.soft("\r\n" not in shown.get("text", "") and shown.get("text", "").isascii(),
                  f"with Korean off the caption is {shown.get('text')!r}")

        self.begin("full screen, control bar, back")
        self.click(origin, movie[1055], "full screen (1055)")
        self.expect(lambda e: h.is_screen(e, 20, 70), "switch 20 -> 70")
        # The pointer must meet the full screen's own bottom band.
        self.wait_painted((0, 0), 70)
        width, height = self.screen_size()
        print(f"  pointer to the bottom band at (200, {height - 5})")
        self.x("mousemove", "--sync", 200, height - 5)
        self.x("mousemove_relative", "--sync", 0, 1)
        self.expect(lambda e: h.is_screen(e, 70, 80), "switch 70 -> 80")
        self.wait_painted((0, 0), 80)
        self.key("Escape")
        self.expect(lambda e: h.is_screen(e, 80, 20), "switch 80 -> 20")
        self.wait_painted(origin, 20)

        self.begin("home")
        self.click(origin, home, "home (1009)")
        self.expect(lambda e: h.is_screen(e, 20, 10), "switch 20 -> 10")

        self.begin("close and Yes")
        self.close(origin, button[1010], 5)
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
    return h.walk_main(Run, ["Xvfb", "xdotool", "ffmpeg"], skip_hint=" (scripts/deps/e2e.txt)")


if __name__ == "__main__":
    sys.exit(main())
