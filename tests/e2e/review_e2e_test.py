#!/usr/bin/env python3
"""The review list on the installed player, with the program's own speech engine hearing
the learner from WAV files (TALVENOR_SPEECH_INPUT) and the day given by TALVENOR_TODAY.
Day one: a new learner says the first pronunciation sentence right ("Good") and, for the
second, a wrong recording (said twice: the retry, then "Poor"); the player is closed. Day two:
the player is started again, the learner logs in, chooses "복습" in the sentence choice
box of the pronunciation screen and presses play: the sentence heard is the one failed
the day before (a day overdue, before the one passed, due that day).

usage: review_e2e_test.py --build BUILD_DIR --source SOURCE_DIR --work WORK_DIR [--cmake CMAKE]

WORK_DIR keeps the trace, the message-box log, the player's output, the WAV files and
the screenshots (day1.png, day2-review.png)."""

import json
import sys
import time
from pathlib import Path

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, str(Path(__file__).resolve().parent))
import player_harness as h  # noqa: E402

LEARNER = "Mina"
DAY_ONE, DAY_TWO = "2026-03-02", "2026-03-03"
WRONG = "Bananas are yellow and the weather is very cold today."
PASSED, FAILED = 0, 1  # the captions passed and failed on day one


class Run(h.PlayerWalk):
    def verdict(self, mark, what):
        """The verdict after trace event `mark`: after the retry, when the first answer
        was low, the second answer's."""
        return self.expect(lambda e: e.get("event") == "verdict", what, 60, mark)

    def restart(self, env):
        h.end_process(self.proc)
        self.xvfb.stop()
        if self.log:
            self.log.close()
        self.start_player(env)

    def main(self):
        self.begin("installing the player, making the demo disc and the learner's voice")
        self.inst.make()
        film = json.loads((self.inst.source / "resources/demo/captions01.json").read_text(encoding="utf-8"))
        texts = [c["texts"][0] for c in film["captions"]]
        right = self.say("right", texts[PASSED])
        # One listening is one file: the retry hears the same wrong sentence again from it.
        params, frames = h.espeak(self.work / "wrong-tts.wav", WRONG)
        wrong = h.write_wav(self.work / "wrong.wav", params, [0.6, frames, 1.5, frames, 1.2])
        main = self.buttons("main", *h.SCREENS["main"])
        pron = self.buttons("pron", *h.SCREENS["pron"])
        review_box = self.inst.skin_rects("pron")[1]  # the first placed window: the character box 1090
        win = self.inst.window_size("main")
        login = self.inst.dialog_size("login")

        self.begin(f"day one: {LEARNER} passes the first sentence and fails the second")
        self.start_player({"TALVENOR_SPEECH_INPUT": f"file:{right};{wrong}", "TALVENOR_SPEECH_REALTIME": "1",
                           "TALVENOR_TODAY": DAY_ONE})
        self.expect(lambda e: h.is_screen(e, 0, 10), "switch to the main menu", 30)
        origin = self.wait_window(*win)[:2]
        self.log_in(origin, main[1076], login, LEARNER)
        self.switch(origin, main[1003], 10, 40, "pronunciation (1003)")
        mark = len(self.trace.events())
        self.click(origin, pron[1024], "play (1024)")
        first = self.verdict(mark, "the first sentence's verdict")
        print(f"  verdict: {first}")
        if first.get("index") != PASSED or first.get("verdict") != "Good":
            raise h.StepFailed(f"the first sentence, said right, gave {first}; want Good for caption {PASSED}")
        # The learner hears her recording out before going on: a stretch of time, not a
        # reaction awaited (the next sentence would stop a replay still playing).
        time.sleep(2.0)
        mark = len(self.trace.events())
        window = (*origin, *win)
        first_verdict = self.grab(window)
        self.click(origin, pron[1029], "next sentence (1029)")
        second = self.verdict(mark, "the second sentence's verdict")
        print(f"  verdict: {second}")
        if second.get("index") != FAILED or second.get("verdict") not in ("Poor", "Failed", "?"):
            raise h.StepFailed(f"the second sentence, said wrong, gave {second}; want a failure for caption {FAILED}")
        self.wait_changed(window, first_verdict, "the second verdict shown", within=pron[1044])
        self.screenshot("day1.png")
        self.switch(origin, pron[1027], 40, 10, "home (1027)")
        self.close(origin, main[1010], 10)
        record = self.inst.install / "user" / f"00{film['movieId'] >> 16:04x}.rev"
        if not record.exists():
            raise h.StepFailed(f"no review record {record.name} beside the score file after the exit")

        self.begin("day two: the player started again, the failed sentence first in 복습")
        mark = len(self.trace.events())
        self.restart({"TALVENOR_SPEECH_INPUT": f"file:{wrong}", "TALVENOR_SPEECH_REALTIME": "1",
                      "TALVENOR_TODAY": DAY_TWO})
        self.expect(lambda e: h.is_screen(e, 0, 10), "switch to the main menu", 30, mark)
        origin = self.wait_window(*win)[:2]
        self.log_in(origin, main[1076], login, LEARNER)
        self.switch(origin, main[1003], 10, 40, "pronunciation (1003)")
        # The choice box's last entry, chosen with the keys of its open list.
        shut = set(self.windows())
        self.click(origin, review_box, "sentence choice (1090)")
        h.wait_until(lambda: self.alive() or set(self.windows()) - shut, 10, "the sentence choice's list open")
        self.key("End")
        self.key("Return")
        h.wait_until(lambda: self.alive() or set(self.windows()) <= shut, 10, "the sentence choice's list closed")
        self.wait_painted(origin, 40)
        self.screenshot("day2-review.png")
        mark = len(self.trace.events())
        self.click(origin, pron[1024], "play (1024)")
        heard = self.verdict(mark, "the verdict of the first sentence of 복습")
        print(f"  verdict: {heard}")
        if heard.get("index") != FAILED:
            raise h.StepFailed(f"the first sentence of 복습 was caption {heard.get('index')}; want {FAILED}, "
                               "failed the day before")
        self.switch(origin, pron[1027], 40, 10, "home (1027)")
        self.close(origin, main[1010], 10)


def main():
    return h.walk_main(Run, ["Xvfb", "xdotool", "ffmpeg", "espeak-ng"])


if __name__ == "__main__":
    sys.exit(main())
