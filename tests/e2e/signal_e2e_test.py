#!/usr/bin/env python3
"""The session ended from outside: the installed player on the demo disc, a learner logged
in and one dictation sentence scored, then SIGTERM, as a logout sends it. The sentence's
mark is in the score file as soon as it is scored; the player then ends by itself with
status 0, having saved as at the exit question (the learner's profile is written only
then) and given the display back at the size it found."""

import os
import signal
import sys
import time
from pathlib import Path

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, str(Path(__file__).resolve().parent))
import json  # noqa: E402

import player_harness as h  # noqa: E402

LEARNER = "Mina"
PROFILE_KEY = h.PLAYER_KEY + "\\user"


class Run(h.PlayerWalk):
    def dict_record(self, film):
        """(count, average, done) of the dictation in the learner's score file, None when
        there is no whole file yet."""
        try:
            data, n = self.score_file(film)
        except h.StepFailed:
            return None
        totals = data[21 + 3 * n:]
        count = int.from_bytes(totals[20:24], "little", signed=True)
        average = int.from_bytes(totals[16:20], "little", signed=True)
        return count, average, data[21 + 2 * n:21 + 3 * n]

    def main(self):
        self.begin("installing the player and making the demo disc")
        self.inst.make()
        film = json.loads((self.inst.source / "resources/demo/captions01.json").read_text(encoding="utf-8"))
        texts = film["captions"][0]["texts"]
        main = self.buttons("main", *h.SCREENS["main"])
        win = self.inst.window_size("main")

        self.begin("starting the player")
        self.start_player()
        before = self.screen_size()
        self.expect(lambda e: h.is_screen(e, 0, 10), "switch to the main menu (0 -> 10)", 30)
        origin = self.wait_window(*win)[:2]
        during = self.screen_size()
        print(f"  screen {before[0]} x {before[1]} before the start, {during[0]} x {during[1]} while it runs")
        self.log_in(origin, main[1076], self.inst.dialog_size("login"), LEARNER)

        self.begin("dictation: the blank typed, Enter, a score on the disc at once")
        self.switch(origin, main[1004], 10, 50, "dictation (1004)")
        drawn = [e for e in self.trace.events() if e.get("event") == "caption" and e.get("index") == 0
                 and h.OPEN_BLANK in e.get("text", "")]
        if not drawn:
            raise h.StepFailed("the trace shows the first sentence with no blank")
        answer = h.blank_word(texts[0], drawn[-1]["text"])
        # The keys go to the answer box once the main window has the keyboard, which it
        # takes back from the closed log-in dialog at the switch to this screen.
        self.wait_focus(*win, "the main window")
        print(f"  type {answer!r} and Enter")
        self.x("type", "--delay", 30, answer)
        self.key("Return")
        deadline = time.monotonic() + 10
        record = None
        while time.monotonic() < deadline and not (record and record[0] == 1):
            time.sleep(0.1)
            record = self.dict_record(film)
        if not record or record[0] != 1:
            raise h.StepFailed(f"no dictation mark in the score file 10 s after the sentence was scored: {record}")
        print(f"  score file: dictation {record[0]} x {record[1]}")
        self.soft(record[1] == 100 and record[2][0] == 1, f"dictation record {record[:2]}, want 1 x 100 on caption 0")

        self.begin("SIGTERM: the player saves and ends by itself")
        self.alive()
        started = time.monotonic()
        self.proc.send_signal(signal.SIGTERM)
        try:
            status = self.proc.wait(15)
        except Exception:
            raise h.StepFailed("the player still runs 15 s after SIGTERM") from None
        print(f"  ended with status {status} after {time.monotonic() - started:.2f} s")
        self.soft(status == 0, f"the player ended with status {status}, want 0 (a clean end, not the signal's)")
        try:
            name = self.inst.reg("get", "HKCU", PROFILE_KEY, "userName").strip()
        except h.HarnessError as e:
            name = f"(none: {e})"
        self.soft(name == LEARNER, f"profile userName {name!r}: the state was not saved as at the exit question")
        after = self.screen_size()
        self.soft(after == before, f"the screen is {after[0]} x {after[1]} after the end, {before[0]} x {before[1]} before")
        record = self.dict_record(film)
        self.soft(record is not None and record[0] == 1, f"the score file after the end: {record}")


def main():
    return h.walk_main(Run, ["Xvfb", "xdotool", "ffmpeg", "espeak-ng"], skip_hint=" (scripts/deps/e2e.txt)")


if __name__ == "__main__":
    sys.exit(main())
