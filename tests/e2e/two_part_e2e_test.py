#!/usr/bin/env python3
"""The film's second part on the installed player: the two-part demo disc, the learner
logged in, the part button (2부) loading the second part with its own captions and grammar, the
film showing the second part's first caption, and the pronunciation screen hearing the second part's first
sentence (a voice made by espeak-ng) and scoring it with the second part's words; the first part comes
back with the other part button; the first part watched to its end asks to go on with the second part,
and OK does. The score files of both parts afterwards."""

import json
import sys
from pathlib import Path

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, str(Path(__file__).resolve().parent))
import player_harness as h  # noqa: E402

LEARNER = "Mina"


class Run(h.PlayerWalk):
    def main(self):
        self.begin("installing the player, making the two-part disc and the learner's voice")
        self.inst.make(two_part=True)
        parts = [json.loads((self.inst.source / f"resources/demo/captions0{n}.json").read_text(encoding="utf-8"))
                 for n in (1, 2)]
        second = parts[1]["captions"]
        voice = self.say("learner", second[0]["texts"][0])
        main = self.buttons("main", *h.SCREENS["main"])
        movie = self.buttons("movie", *h.SCREENS["movie"])
        pron = self.buttons("pron", *h.SCREENS["pron"])
        win = self.inst.window_size("main")

        self.begin("starting the player on the first part")
        # The boxes in order: going on with the second part at the end of the first part, the exit question.
        self.start_player({"TALVENOR_SPEECH_INPUT": f"file:{voice}", "TALVENOR_SPEECH_REALTIME": "1",
                           "TALVENOR_MSGBOX_ANSWERS": "OK,Yes"})
        title = self.expect(lambda e: e.get("event") == "title", "title load", 30)
        # The first load asks for the part number 0, which is the first part.
        self.soft(title.get("part") == 0 and title.get("captions") == len(parts[0]["captions"]),
                  f"first title line {title}: want the part number 0, {len(parts[0]['captions'])} captions")
        self.expect(lambda e: h.is_screen(e, 0, 10), "switch to the main menu (0 -> 10)", 30)
        origin = self.wait_window(*win)[:2]
        self.log_in(origin, main[1076], self.inst.dialog_size("login"), LEARNER)

        self.begin("the part button loads the second part")
        mark = len(self.trace.events())
        self.click(origin, main[1154], "the second part (1154)")
        title = self.expect(lambda e: e.get("event") == "title", "the second part's title load", 30, mark)
        self.soft(title.get("part") == 2 and title.get("captions") == len(second)
                  and abs(title.get("duration", 0) - second[-1]["end"]) < 10,
                  f"title line {title}: want the second part, {len(second)} captions, about {second[-1]['end']:.0f} s")
        self.expect(lambda e: h.is_screen(e, 10, 10), "the main menu again", 10, mark)
        boxes = [e for e in self.trace.events()[mark:] if e.get("event") == "msgbox"]
        self.soft(not boxes, f"message boxes at the part change: {boxes}")

        self.begin("the second part's film from its start, with its first caption")
        self.switch(origin, main[1001], 10, 20, "film (1001)")
        self.click(origin, movie[1005], "play (1005)")
        first = self.expect(lambda e: e.get("event") == "caption" and e.get("screen") == 20
                            and e.get("index") == 0, "the second part's first caption", 10)
        want = second[0]["texts"][0] + "\r\n" + second[0]["texts"][1]
        self.soft(first.get("text") == want, f"first caption {first.get('text')!r}, want {want!r}")
        self.switch(origin, movie[1009], 20, 10, "home (1009)")

        self.begin("pronunciation: the second part's first sentence heard and scored")
        self.switch(origin, main[1003], 10, 40, "pronunciation (1003)")
        mark = len(self.trace.events())
        window = (*origin, *win)
        graphs = self.grab(window)
        self.click(origin, pron[1024], "play (1024)")
        heard = self.answer("the engine's answer to the learner's sentence", 40, mark)
        verdict = self.expect(lambda e: e.get("event") == "verdict", "the verdict shown", 10, mark)
        print(f"  heard: {heard}\n  verdict: {verdict}")
        self.soft(h.speech(heard, h.WM_SPEECH_RESULT) and verdict.get("index") == 0
                  and verdict.get("verdict") == "Good" and verdict.get("score", -1) > 0,
                  f"the second part's first sentence gave {heard} and {verdict}, want a Good verdict for caption 0")
        self.wait_changed(window, graphs, "the word bars drawn", within=pron[1048])
        self.screenshot("part-2-pronunciation.png")
        self.switch(origin, pron[1027], 40, 10, "home (1027)")

        self.begin("the other part button brings the first part back")
        mark = len(self.trace.events())
        self.click(origin, main[1153], "the first part (1153)")
        title = self.expect(lambda e: e.get("event") == "title", "the first part's title load", 30, mark)
        self.soft(title.get("part") == 1 and title.get("captions") == len(parts[0]["captions"]),
                  f"title line {title}: want the first part again")
        self.expect(lambda e: h.is_screen(e, 10, 10), "the main menu again", 10, mark)

        self.begin("the first part watched to its end: the question, OK, the second part on the film screen")
        self.switch(origin, main[1001], 10, 20, "film (1001)")
        slider = movie[1030]
        near_end = (slider[2] - 12, slider[1], slider[2] - 8, slider[3])  # a few seconds before the end
        self.click(origin, near_end, "seek slider near its end (1030)")
        mark = len(self.trace.events())
        self.click(origin, movie[1005], "play (1005)")
        box = self.expect(lambda e: e.get("event") == "msgbox", "the question at the end of the first part", 30, mark)
        self.soft(box.get("text") == "다음편에 이어 학습을 계속 합니다." and box.get("answer") == "OK",
                  f"message box {box}, want the next part's question answered OK")
        title = self.expect(lambda e: e.get("event") == "title", "the second part loaded after the question", 30, mark)
        self.soft(title.get("part") == 2, f"title line {title}: want the second part")
        self.expect(lambda e: h.is_screen(e, 20, 20), "the film screen again", 10, mark)
        self.screenshot("part-2-after-the-end.png")
        self.switch(origin, movie[1009], 20, 10, "home (1009)")

        self.begin("close and Yes")
        self.close(origin, main[1010])

        self.begin("the score files of both parts")
        data, n = self.score_file(parts[1])
        done = data[21 + n:21 + 2 * n]  # the pronunciation's marks
        count = int.from_bytes(data[21 + 3 * n + 12:21 + 3 * n + 16], "little", signed=True)
        self.soft(done[0] == 1 and sum(done) == 1 and count == 1,
                  f"the second part's file: pronunciation marks {list(done[:5])}..., count {count}")
        data, n = self.score_file(parts[0])
        self.soft(sum(data[21:21 + 3 * n]) == 0, "the first part's file holds marks, but nothing was practised there")


def main():
    return h.walk_main(Run, ["Xvfb", "xdotool", "ffmpeg", "espeak-ng"], skip_hint=" (scripts/deps/e2e.txt)")


if __name__ == "__main__":
    sys.exit(main())
