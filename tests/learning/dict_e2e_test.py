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

import json
import struct
import sys
import time
from pathlib import Path

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "e2e"))
import player_harness as h  # noqa: E402

LEARNER = "Mina"


class Run(h.PlayerWalk):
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
        raise h.StepFailed(f"the trace shows no {what} (caption {index} on screen 50)")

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
        main_button = self.buttons("main", *h.SCREENS["main"])
        win_w, win_h = self.inst.window_size("main")
        login_w, login_h = self.inst.dialog_size("login")

        self.begin("starting Xvfb and the player")
        self.start_player()
        self.expect(lambda e: h.is_screen(e, 0, 10), "switch to the main menu", 30)
        origin = self.wait_window(win_w, win_h)[:2]

        self.begin(f"log in as {LEARNER!r}")
        self.log_in(origin, main_button[1076], (login_w, login_h), LEARNER)
        time.sleep(0.3)

        self.begin("dictation: the first sentence's blank typed right")
        mark = len(self.trace.events())
        self.click(origin, main_button[1004], "dictation (1004)")
        self.expect(lambda e: h.is_screen(e, 10, 50), "switch 10 -> 50")
        first = h.blank_word(sentences[0], self.blanked(0, mark, "first sentence"))
        time.sleep(0.3)
        self.type_answer(first.upper())
        time.sleep(0.5)
        self.screenshot("right.png")

        self.begin("Enter moves on; the second sentence's blank typed wrong")
        mark = len(self.trace.events())
        self.x("key", "Return")
        second = h.blank_word(sentences[1], self.blanked(1, mark, "second sentence"))
        time.sleep(0.3)
        self.type_answer(second + "x")
        time.sleep(0.5)
        self.screenshot("wrong.png")
        if self.proc.poll() is not None:
            raise h.StepFailed(f"the player ended with status {self.proc.returncode}")

        self.begin("close and Yes")
        dict_button = self.buttons("dict", *h.SCREENS["dict"])
        self.close(origin, dict_button[1072], 10)

        self.begin("the score file")
        data, n = self.score_file(film)
        dict_done = data[21 + 2 * n:21 + 3 * n]
        average, count = struct.unpack_from("<ii", data, 37 + 3 * n)
        print(f"  dictation: {count} sentence(s), average {average}, done {list(dict_done)}")
        if (count, average) != (2, 50) or dict_done[0] != 1 or dict_done[1] != 1 or sum(dict_done) != 2:
            raise h.StepFailed(f"the score file holds count {count}, average {average}, done {list(dict_done)}; "
                             "want 2, 50 (100 and 0), sentences 0 and 1")

def main():
    return h.walk_main(Run, ["Xvfb", "xdotool", "ffmpeg"])


if __name__ == "__main__":
    sys.exit(main())
