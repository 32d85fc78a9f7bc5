#!/usr/bin/env python3
"""A learner's whole session on the installed player: the demo disc under a private Xvfb,
driven by real clicks and keys (xdotool), with the program's own speech engine hearing
the learner from WAV files made by espeak-ng (TALVENOR_SPEECH_INPUT=file:A.wav;B.wav, one
file per listening). In order: the main menu, log-in as a new learner, the film played
with its first caption, full screen with the control bar and back, role-play (a
character chosen in the role dialog, her line heard and scored), pronunciation (the
first sentence heard and given a verdict), dictation (the blank typed into the answer
edit and Enter), the score screen, settings (opened and OK), the captions printed into
a PDF file, close and Yes. A screenshot of every screen is saved; the trace, the
message-box log, the PDF and the learner's score file are checked.

usage: session_e2e_test.py --build BUILD_DIR --source SOURCE_DIR --work WORK_DIR
                           [--cmake CMAKE] [--screenshots DIR]

WORK_DIR keeps the screenshots (NN-name.png, the whole X screen), trace.log, msgbox.log,
player.log, captions.pdf and the learner's WAV files. --screenshots DIR also writes the
pictures the README shows into DIR, 640 pixels wide with a 256-colour palette:

    python3 tests/e2e/session_e2e_test.py --build build --source . --work /tmp/session \\
        --screenshots docs/screenshots"""

import json
import shutil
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
ROLE_THRESHOLD = 3000  # study level 0
ROLE_LINE = 0  # Mina's first line
PRON_SENTENCE = 0  # a new learner's pronunciation list starts at the first caption
# The settings dialog's OK and the print options' Print, in client pixels.
SETTINGS_OK = (137, 321, 193, 355)
PRINT_PRINT = (277, 252, 335, 286)
# The pictures the README shows: screenshot name -> file in the screenshots folder.
README_PICTURES = {
    "01-main-menu.png": "main-menu.png", "04-film.png": "film.png", "05-full-screen.png": "full-screen.png",
    "07-role-play.png": "role-play.png", "08-pronunciation.png": "pronunciation.png",
    "09-dictation.png": "dictation.png", "10-scores.png": "scores.png", "11-settings.png": "settings.png",
    "12-print-options.png": "print-options.png",
}
DOC_WIDTH = 640


class Run(h.PlayerWalk):
    def __init__(self, args):
        super().__init__(args)
        self.doc_dir = Path(args.screenshots).resolve() if args.screenshots else None
        self.pdf = self.work / "captions.pdf"
        self.shots = {}  # screenshot name -> the area the README picture crops

    def fits(self, geometry, width, height):
        """Whether a window has a picture's size. The settings dialog's window comes out 440
        pixels wide on its 437-pixel picture under Xvfb, so a width up to 3 pixels more counts."""
        return geometry[3] == height and 0 <= geometry[2] - width < 4

    def shot(self, name, area):
        """The whole X screen into the work folder; `area` is what the README picture shows."""
        self.shots[name] = area
        return self.screenshot(name)

    # --- the session

    def main(self):
        self.begin("installing the player, making the demo disc and the learner's voice")
        self.inst.make()
        film = json.loads((self.inst.source / "resources/demo/captions01.json").read_text(encoding="utf-8"))
        texts = [c["texts"][0] for c in film["captions"]]
        role_wav = self.say("learner-role", texts[ROLE_LINE])
        pron_wav = self.say("learner-pron", texts[PRON_SENTENCE])
        self.inst.reg("set", "HKCU", h.PLAYER_KEY + "\\Print", "PDF File", "--string", str(self.pdf))
        page_setup = "Software\\Microsoft\\Internet Explorer\\PageSetup"
        self.inst.reg("set", "HKCU", page_setup, "header", "--string", "&w&bPage &p of &P")
        self.inst.reg("set", "HKCU", page_setup, "footer", "--string", "&u&b&d")

        buttons = {screen: self.buttons(screen, placed, ids) for screen, (placed, ids) in h.SCREENS.items()}
        win = self.inst.window_size("main")
        login, role_dlg, config, printing = (self.inst.dialog_size(n) for n in ("login", "roleplay", "config", "print"))

        self.begin("starting Xvfb and the player")
        self.start_player({"TALVENOR_SPEECH_INPUT": f"file:{role_wav};{pron_wav}", "TALVENOR_SPEECH_REALTIME": "1"})

        self.begin("main menu")
        self.expect(lambda e: h.is_screen(e, 0, 10), "switch to the main menu (0 -> 10)", 30)
        origin = self.wait_window(*win)[:2]
        window = (*origin, *win)
        self.wait_painted(origin, 10)
        self.shot("01-main-menu.png", window)
        main = buttons["main"]

        self.begin(f"log in as the new learner {LEARNER!r}")
        dlg = self.log_in(origin, main[1076], login, LEARNER, lambda: self.shot("02-login.png", window))
        self.wait_painted(origin, 10, within=h.inside(origin, dlg))
        self.shot("03-logged-in.png", window)

        self.begin("the film with captions")
        self.switch(origin, main[1001], 10, 20, "film (1001)")
        movie = buttons["movie"]
        self.click(origin, movie[1005], "play (1005)")
        first = self.expect(lambda e: e.get("event") == "caption" and e.get("screen") == 20
                            and e.get("index") == 0, "the first caption on the film screen", 10)
        want = film["captions"][0]["texts"][0] + "\r\n" + film["captions"][0]["texts"][1]
        self.soft(first.get("text") == want, f"first caption {first.get('text')!r}, want {want!r}")
        self.wait_drawn(origin, 20, movie[1019], "the first caption drawn")
        self.shot("04-film.png", window)

        self.begin("full screen with the control bar, and back")
        self.switch(origin, movie[1055], 20, 70, "full screen (1055)")
        # The pointer must meet the full screen's own bottom band.
        self.wait_painted((0, 0), 70)
        screen_w, screen_h = self.screen_size()
        mark = len(self.trace.events())
        print(f"  pointer to the bottom band at (200, {screen_h - 5})")
        self.x("mousemove", "--sync", 200, screen_h - 5)
        self.x("mousemove_relative", "--sync", 0, 1)
        self.expect(lambda e: h.is_screen(e, 70, 80), "switch 70 -> 80", after=mark)
        self.wait_painted((0, 0), 80)
        self.shot("05-full-screen.png", (0, 0, screen_w, screen_h))
        mark = len(self.trace.events())
        self.key("Escape")
        self.expect(lambda e: h.is_screen(e, 80, 20), "switch 80 -> 20", after=mark)
        self.switch(origin, movie[1009], 20, 10, "home (1009)")

        self.begin("role-play: Mina chosen, her line heard and scored")
        self.click(origin, main[1002], "role-play (1002)")
        geometry = self.wait_window(*role_dlg, 5)
        dlg = geometry[:2]
        self.wait_dialog_painted(geometry, "roleplay")
        before = self.grab(geometry)
        self.click(dlg, h.ROLE_ENTRY_1, "the second character")
        self.wait_changed(geometry, before, "the second character shown chosen")
        self.shot("06-role-dialog.png", window)
        mark = len(self.trace.events())
        self.click(dlg, h.ROLE_OK, "OK")
        self.expect(lambda e: h.is_screen(e, 10, 30), "switch 10 -> 30", after=mark)
        # The play button may lie where the dialog was: the click must find it gone.
        self.wait_closed(*role_dlg)
        role = buttons["role"]
        mark = len(self.trace.events())
        self.click(origin, role[1014], "play (1014)")
        # The listening line (1121) as the turn begins; the answer's score replaces it.
        left, top, right, bottom = role[1121]
        line = (origin[0] + left, origin[1] + top, right - left, bottom - top)
        line_before = self.grab(line)
        heard = self.answer("the engine's answer to the learner's line", 30, mark)
        print(f"  heard: {heard}")
        if not h.speech(heard, h.WM_SPEECH_RESULT) or heard["wParam"] < ROLE_THRESHOLD:
            raise h.StepFailed(f"the learner's line gave {heard}, want a result of at least {ROLE_THRESHOLD}")
        role_raw = heard["wParam"]
        self.wait_changed(line, line_before, "the line's score shown")
        self.shot("07-role-play.png", window)
        # Home before her next line, whose listening would take the pronunciation's WAV:
        # the film plays on, so this step has its time, about 5 s after the answer.
        self.switch(origin, role[1021], 30, 10, "home (1021)")
        home = self.expect(lambda e: h.is_screen(e, 30, 10), "switch 30 -> 10", after=mark)
        early = [e for e in self.trace.events() if h.speech(e, h.WM_SPEECH_LEVEL) and heard["ms"] < e["ms"] < home["ms"]]
        if early:
            raise h.StepFailed(f"her next line was listened to {early[0]['ms'] - heard['ms']} ms after the answer, "
                               f"before home ({home['ms'] - heard['ms']} ms): it takes the pronunciation's WAV")

        self.begin("pronunciation: the first sentence heard, a verdict")
        self.switch(origin, main[1003], 10, 40, "pronunciation (1003)")
        pron = buttons["pron"]
        mark = len(self.trace.events())
        graphs = self.grab(window)
        self.click(origin, pron[1024], "play (1024)")
        heard = self.answer("the engine's answer to the learner's sentence", 30, mark)
        print(f"  heard: {heard}")
        self.soft(h.speech(heard, h.WM_SPEECH_RESULT) and heard["wParam"] > 0,
                  f"the learner's sentence gave {heard}, want a result")
        verdict = self.expect(lambda e: e.get("event") == "verdict", "the verdict shown", 10, mark)
        print(f"  verdict: {verdict}")
        # Her own sentence, clearly spoken: recorded and shown as good.
        self.soft(verdict.get("screen") == 40 and verdict.get("index") == PRON_SENTENCE
                  and verdict.get("raw") == heard.get("wParam") and verdict.get("verdict") == "Good"
                  and verdict.get("score", -1) > 0, f"verdict {verdict}, want Good for caption {PRON_SENTENCE}")
        pron_score = verdict.get("score")
        self.wait_changed(window, graphs, "the word bars drawn", within=pron[1048])
        self.wait_changed(window, graphs, "the learner's curve drawn", within=pron[1046])
        self.shot("08-pronunciation.png", window)
        self.switch(origin, pron[1027], 40, 10, "home (1027)")

        self.begin("dictation: the blank typed, Enter, a score")
        self.switch(origin, main[1004], 10, 50, "dictation (1004)")
        # The sentence gets its blanks when the log-in resets the study lists, and the
        # trace records it as drawn then; the last drawing is the one on the screen.
        drawn = [e for e in self.trace.events() if e.get("event") == "caption" and e.get("index") == 0
                 and h.OPEN_BLANK in e.get("text", "")]
        if not drawn:
            raise h.StepFailed("the trace shows the first sentence with no blank")
        shown = drawn[-1]["text"]
        answer = h.blank_word(texts[0], shown)
        print(f"  sentence {shown!r}: the blank is {answer!r}")
        # The keys go to the answer box once the main window has the keyboard, which it
        # takes back from the closed log-in dialog at the switch to this screen.
        self.wait_focus(*win, "the main window")
        print(f"  type {answer!r} and Enter")
        self.x("type", "--delay", 30, answer)
        score = self.grab(window)
        self.key("Return")
        self.wait_changed(window, score, "the dictation's score shown", within=buttons["dict"][1051])
        self.shot("09-dictation.png", window)
        self.switch(origin, buttons["dict"][1034], 50, 10, "home (1034)")

        self.begin("the score screen")
        self.switch(origin, main[1013], 10, 60, "scores (1013)")
        self.wait_painted(origin, 60)
        self.shot("10-scores.png", window)
        self.switch(origin, buttons["score"][1078], 60, 10, "home (1078)")

        self.begin("settings: opened and OK")
        self.click(origin, main[1074], "settings (1074)")
        opened = time.monotonic()
        geometry = self.wait_window(*config, 5)
        print(f"  the settings dialog came up after {time.monotonic() - opened:.1f} s, {geometry[2]} x {geometry[3]}")
        dlg = geometry[:2]
        self.wait_dialog_painted(geometry, "config")
        self.shot("11-settings.png", window)
        self.click(dlg, SETTINGS_OK, "OK")
        self.wait_closed(*config)

        self.begin("printing the captions into a PDF file")
        self.click(origin, main[1103], "caption printing (1103)")
        geometry = self.wait_window(*printing, 5)
        dlg = geometry[:2]
        self.wait_dialog_painted(geometry, "print")
        self.shot("12-print-options.png", window)
        self.click(dlg, PRINT_PRINT, "Print")
        self.wait_closed(*printing)
        # The printing helper writes the file and then restores the page setup; each is
        # awaited until it holds, then judged.
        data = h.settled(lambda: self.pdf.read_bytes() if self.pdf.exists() else b"",
                         lambda d: d.startswith(b"%PDF-") and b"%%EOF" in d[-64:], 20, poll=0.1)
        print(f"  {self.pdf}: {len(data)} bytes")
        self.soft(data.startswith(b"%PDF-") and b"%%EOF" in data[-64:],
                  f"{self.pdf} holds {len(data)} bytes starting {data[:8]!r}, want a whole PDF")
        if data and shutil.which("pdftotext"):
            text = subprocess.run(["pdftotext", str(self.pdf), "-"], capture_output=True, text=True).stdout
            self.soft(film["title"] in text and texts[0] in text and texts[-1] in text,
                      f"the PDF's text lacks the title or the first or last caption:\n{text[:400]}")
        header = h.settled(lambda: self.inst.reg("get", "HKCU", page_setup, "header").strip(),
                           lambda v: v == "&w&bPage &p of &P", 10, poll=0.1)
        self.soft(header == "&w&bPage &p of &P", f"the page-setup header is {header!r} after printing")

        self.begin("close and Yes")
        self.alive()
        self.close(origin, main[1010], 10)
        boxes = [json.loads(line) for line in self.msgbox_log.read_text(encoding="utf-8").splitlines()
                 if line.strip()] if self.msgbox_log.exists() else []
        want = {"caption": "Talvenor", "text": EXIT_QUESTION, "buttons": "YESNO", "answer": "Yes"}
        self.soft(boxes == [want], f"message boxes {boxes}, want only {want}")

        self.begin("the screens visited")
        switches = [(e["from"], e["to"]) for e in self.trace.events() if e.get("event") == "screen"]
        visited = [(0, 10), (10, 20), (20, 70), (70, 80), (80, 20), (20, 10), (10, 30), (30, 10),
                   (10, 40), (40, 10), (10, 50), (50, 10), (10, 60), (60, 10)]
        self.soft(switches == visited, f"screen switches {switches}, want {visited}")

        self.begin("the learner's score file")
        data, n = self.score_file(film)
        done = [data[21 + k * n:21 + (k + 1) * n] for k in range(3)]
        (role_avg, role_count), (pron_avg, pron_count), (dict_avg, dict_count) = (
            struct.unpack_from("<ii", data, 21 + 3 * n + 8 * k) for k in range(3))
        print(f"  role-play {role_count} x avg {role_avg}; pronunciation {pron_count} x avg {pron_avg}; "
              f"dictation {dict_count} x avg {dict_avg}")
        self.soft((role_count, role_avg) == (1, min(role_raw // 70, 100)) and done[0][ROLE_LINE] == 1
                  and sum(done[0]) == 1, f"role-play: {role_count} x {role_avg}, done {list(done[0])}")
        self.soft(pron_count == 1 and pron_avg == pron_score and done[1][PRON_SENTENCE] == 1 and sum(done[1]) == 1,
                  f"pronunciation: {pron_count} x {pron_avg}, done {list(done[1])}")
        self.soft((dict_count, dict_avg) == (1, 100) and done[2][0] == 1 and sum(done[2]) == 1,
                  f"dictation: {dict_count} x {dict_avg}, done {list(done[2])}")

    def write_doc_pictures(self):
        """The README's pictures: each screenshot's area, 640 pixels wide, 256 colours."""
        self.doc_dir.mkdir(parents=True, exist_ok=True)
        for name, target in README_PICTURES.items():
            x, y, w, hgt = self.shots[name]
            graph = (f"crop={w}:{hgt}:{x}:{y},scale={DOC_WIDTH}:-2:flags=lanczos,split[a][b];"
                     "[a]palettegen=max_colors=256:stats_mode=full[p];[b][p]paletteuse=dither=none")
            subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-i", str(self.work / name),
                            "-filter_complex", graph, "-frames:v", "1", str(self.doc_dir / target)], check=True)
            print(f"  {self.doc_dir / target}: {(self.doc_dir / target).stat().st_size} bytes")

    def passed(self, args):
        if self.doc_dir:
            self.write_doc_pictures()
        super().passed(args)


def main():
    return h.walk_main(Run, ["Xvfb", "xdotool", "ffmpeg", "espeak-ng"],
                       options=[("--screenshots", "write the README's pictures into this folder")])


if __name__ == "__main__":
    sys.exit(main())
