#!/usr/bin/env python3
"""Role-play on the installed player with the program's own speech engine: the demo disc
under a private Xvfb, driven by real clicks (xdotool). A learner logs in, chooses Mina in
the role dialog and plays the film; at Mina's first line the engine listens to a WAV made
with espeak-ng (TALVENOR_SPEECH_INPUT=file:...) that holds first a different sentence and
then the line itself. The different sentence must give no match or a score below 3000
(either takes the retry), the line itself at least 3000; the score is recorded, and after the exit the score file holds it.
Mina's next line finds the input used up: the engine reports no match without listening,
and the screen waits with its indicator idle.

usage: role_play_e2e_test.py --build BUILD_DIR --source SOURCE_DIR --work WORK_DIR [--cmake CMAKE]

WORK_DIR keeps what the run leaves: the screenshots (role-dialog.png, role-chosen.png,
listening.png, idle.png), trace.log, msgbox.log, player.log, learner.wav."""

import json
import struct
import sys
import time
from pathlib import Path

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "e2e"))
import player_harness as h  # noqa: E402

LEARNER = "Mina"
THRESHOLD = 3000  # study level 0
LINE = 0  # Mina's first line, "Good morning, Leo. Did you sleep well?"
OTHER_SENTENCE = "Please open the window and close the door."


class Run(h.PlayerWalk):
    def make_learner(self):
        """learner.wav: silence, the other sentence, silence, the line, silence."""
        film = json.loads((self.inst.source / "resources/demo/captions01.json").read_text(encoding="utf-8"))
        line = film["captions"][LINE]["texts"][0]
        spoken = [h.espeak(self.work / f"say{k}.wav", text) for k, text in enumerate((OTHER_SENTENCE, line))]
        params = spoken[0][0]
        out = h.write_wav(self.work / "learner.wav", params,
                          [0.6, spoken[0][1], 1.2, spoken[1][1], 1.2])
        return out, film

    def main(self):
        self.begin("installing the player, making the demo disc and the learner's voice")
        self.inst.make()
        learner, film = self.make_learner()
        main_button = self.buttons("main", *h.SCREENS["main"])
        role_button = self.buttons("role", *h.SCREENS["role"])
        win_w, win_h = self.inst.window_size("main")
        login_w, login_h = self.inst.dialog_size("login")
        role_w, role_h = self.inst.dialog_size("roleplay")

        self.begin("starting Xvfb and the player")
        self.start_player({"TALVENOR_SPEECH_INPUT": f"file:{learner}", "TALVENOR_SPEECH_REALTIME": "1"})
        self.expect(lambda e: h.is_screen(e, 0, 10), "switch to the main menu", 30)
        origin = self.wait_window(win_w, win_h)[:2]

        self.begin(f"log in as {LEARNER!r}")
        self.log_in(origin, main_button[1076], (login_w, login_h), LEARNER)
        time.sleep(0.3)

        self.begin("role-play: the role dialog, Mina chosen")
        self.click(origin, main_button[1002], "role-play (1002)")
        dlg = self.wait_window(role_w, role_h, 5)[:2]
        time.sleep(0.3)
        self.screenshot("role-dialog.png")
        self.click(dlg, h.ROLE_ENTRY_1, "the second character")
        time.sleep(0.3)
        self.screenshot("role-chosen.png")
        self.click(dlg, h.ROLE_OK, "OK")
        self.expect(lambda e: h.is_screen(e, 10, 30), "switch 10 -> 30")

        self.begin("the film plays into Mina's first line; the engine listens to the learner")
        self.click(origin, role_button[1014], "play (1014)")
        first = self.answer("first attempt", 30, 0)
        print(f"  first attempt: {first}")
        # Another sentence is either no match at all or a result below the threshold:
        # both take the retry.
        if h.speech(first, h.WM_SPEECH_RESULT) and first["wParam"] >= THRESHOLD:
            raise h.StepFailed(f"the other sentence gave {first}, want no match or a result below {THRESHOLD}")
        time.sleep(0.8)
        self.screenshot("listening.png")
        results = []
        deadline = time.monotonic() + 30
        want = 2 if h.speech(first, h.WM_SPEECH_RESULT) else 1
        while time.monotonic() < deadline and len(results) < want:
            results = [e for e in self.trace.events() if h.speech(e, h.WM_SPEECH_RESULT)]
            time.sleep(0.05)
        if len(results) < want:
            raise h.StepFailed(f"no result for the line within 30 s (results {results})")
        second = results[want - 1]
        print(f"  the line itself: {second}")
        if second["wParam"] < THRESHOLD:
            raise h.StepFailed(f"the line itself scored {second['wParam']}, below {THRESHOLD}")
        shown = self.trace.find(lambda e: e.get("event") == "caption" and e.get("screen") == 30
                                and e.get("index") == LINE)
        if shown is None:
            raise h.StepFailed(f"caption {LINE} was not shown on screen 30")

        self.begin("Mina's next line: the input is used up, nothing listens")
        after = len(self.trace.events())
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline and not any(h.speech(e, h.WM_SPEECH_NOMATCH)
                                                      for e in self.trace.events()[after:]):
            time.sleep(0.05)
        if not any(h.speech(e, h.WM_SPEECH_NOMATCH) for e in self.trace.events()[after:]):
            raise h.StepFailed("no no-match for the next line within 30 s")
        time.sleep(1.5)
        self.screenshot("idle.png")
        if self.proc.poll() is not None:
            raise h.StepFailed(f"the player ended with status {self.proc.returncode}")

        self.begin("home, close and Yes")
        self.click(origin, role_button[1021], "home (1021)")
        self.expect(lambda e: h.is_screen(e, 30, 10), "switch 30 -> 10")
        self.close(origin, main_button[1010], 10)

        self.begin("the score file")
        data, n = self.score_file(film)
        role_done = data[21:21 + n]
        average, count = struct.unpack_from("<ii", data, 21 + 3 * n)
        want = min(second["wParam"] // 70, 100)
        print(f"  role-play: {count} line(s), average {average}, lines done {list(role_done)}")
        if (count, average) != (1, want) or role_done[LINE] != 1 or sum(role_done) != 1:
            raise h.StepFailed(f"the score file holds count {count}, average {average}, done {list(role_done)}; "
                             f"want 1, {want}, only line {LINE}")

def main():
    return h.walk_main(Run, ["Xvfb", "xdotool", "ffmpeg", "espeak-ng"])


if __name__ == "__main__":
    sys.exit(main())
