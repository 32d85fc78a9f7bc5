#!/usr/bin/env python3
"""Voice commands on the installed player: on the film screen the learner switches voice
commands on and says "play movie" (a voice made by espeak-ng, through the file input as
a microphone would give it); the film plays and its first caption shows. Then "stop
movie" stops it. Heard by the real speech engine, with the standard threshold."""

import sys
import time
from pathlib import Path

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, str(Path(__file__).resolve().parent))
import player_harness as h  # noqa: E402

LEARNER = "Jun"
THRESHOLD = 3000  # iCncConf of a new learner


class Run(h.PlayerWalk):
    def main(self):
        self.begin("installing the player, making the demo disc and the learner's voice")
        self.inst.make()
        # A woman's voice in a quiet room. (espeak-ng's plain en-us says "play movie" so
        # that it scores about 3500, below the standard threshold; its other voices and
        # the engine's own synthesis score 4000 and more: bench/board/command_bench.)
        play = self.say("play", "play movie", "en-us+f3", quiet=True)
        # The film runs a while before the learner stops it.
        stop = self.say("stop", "stop movie", "en-us+f3", lead=4.0, quiet=True)
        main = self.buttons("main", *h.SCREENS["main"])
        movie = self.buttons("movie", *h.SCREENS["movie"])
        win = self.inst.window_size("main")

        self.begin("starting the player")
        self.start_player({"TALVENOR_SPEECH_INPUT": f"file:{play};{stop}", "TALVENOR_SPEECH_REALTIME": "1"})
        self.expect(lambda e: h.is_screen(e, 0, 10), "switch to the main menu (0 -> 10)", 30)
        origin = self.wait_window(*win)[:2]
        self.log_in(origin, main[1076], self.inst.dialog_size("login"), LEARNER)
        self.switch(origin, main[1001], 10, 20, "film (1001)")

        self.begin("voice commands on, \"play movie\"")
        mark = len(self.trace.events())
        self.click(origin, movie[1053], "voice commands on (1053)")
        heard = self.expect(lambda e: h.speech(e, h.WM_SPEECH_RESULT), "the phrase heard", 20, mark)
        print(f"  heard: {heard}")
        self.soft(heard.get("text") == "play movie" and heard.get("wParam", 0) >= THRESHOLD,
                  f"heard {heard}, want \"play movie\" at {THRESHOLD} or more")
        first = self.expect(lambda e: e.get("event") == "caption" and e.get("screen") == 20
                            and e.get("index") == 0, "the film's first caption after the phrase", 15, mark)
        self.soft(first["ms"] > heard["ms"], "the caption came before the phrase was heard")

        self.begin("\"stop movie\"")
        mark = len(self.trace.events())
        heard = self.expect(lambda e: h.speech(e, h.WM_SPEECH_RESULT), "the second phrase heard", 30, mark)
        print(f"  heard: {heard}")
        self.soft(heard.get("text") == "stop movie" and heard.get("wParam", 0) >= THRESHOLD,
                  f"heard {heard}, want \"stop movie\" at {THRESHOLD} or more")
        # Stopped: the film goes back to its start and shows no further caption. That
        # nothing comes is the check, so it is a stretch of time: 2.5 s, in which a film
        # still playing would show its next caption.
        time.sleep(2.5)
        later = [e for e in self.trace.events()[mark:] if e.get("event") == "caption" and e["ms"] > heard["ms"] + 400
                 and e.get("text")]
        self.soft(not later, f"captions shown after the film was stopped: {later}")
        self.screenshot("voice-stopped.png")

        self.begin("close and Yes")
        self.click(origin, movie[1009], "home (1009)")
        self.expect(lambda e: h.is_screen(e, 20, 10), "switch 20 -> 10")
        self.close(origin, main[1010])


def main():
    return h.walk_main(Run, ["Xvfb", "xdotool", "ffmpeg", "espeak-ng"], skip_hint=" (scripts/deps/e2e.txt)")


if __name__ == "__main__":
    sys.exit(main())
