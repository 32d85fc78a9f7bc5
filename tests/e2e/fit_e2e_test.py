#!/usr/bin/env python3
"""The installed player on screens it cannot switch to 1024 x 768 (Xvfb offers only its
own size): 800 x 600, 1024 x 600 and 2560 x 1600 at a device pixel ratio of 2. On each
the skinned window is drawn as one picture fitted to the screen: its shape kept, every
main-menu control on the screen, and a real click on the scaled close button (닫기)
ends the player. On the large screen the learner also logs in, plays the film and goes
to full screen: the film and its caption band span the screen's width, and the control
bar's screen covers the whole screen.

usage: fit_e2e_test.py --build BUILD_DIR --source SOURCE_DIR --work WORK_DIR
                       [--cmake CMAKE] [--screenshots DIR]

--screenshots DIR also writes the fitted screens (fit-*.png, 640 pixels wide) into DIR."""

import subprocess
import sys
import time
from pathlib import Path

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, str(Path(__file__).resolve().parent))
import player_harness as h  # noqa: E402

LEARNER = "Mina"
# Distinct colours a sample of a painted skin screen has at least (an unpainted window has 1).
MIN_COLOURS = 32
# (screen, environment, what it is)
SCREENS = [
    ((800, 600), {}, "800x600"),
    ((1024, 600), {}, "1024x600"),
    ((2560, 1600), {"QT_SCALE_FACTOR": "2"}, "2560x1600-dpr2"),
]


class Run(h.PlayerWalk):
    def __init__(self, args):
        super().__init__(args)
        self.doc_dir = Path(args.screenshots).resolve() if args.screenshots else None
        self.scale = 1.0

    def fits(self, geometry, width, height):
        # Qt rounds the scaled sizes to whole pixels.
        return abs(geometry[2] - width) <= 2 and abs(geometry[3] - height) <= 2

    def at(self, origin, rect):
        """The screen point of a skin rectangle's centre in a window at origin."""
        return (origin[0] + round((rect[0] + rect[2]) / 2 * self.scale),
                origin[1] + round((rect[1] + rect[3]) / 2 * self.scale))

    def click(self, origin, rect, what):
        cx, cy = self.at(origin, rect)
        print(f"  click {what} at ({cx}, {cy})")
        self.x("mousemove", "--sync", cx, cy)
        time.sleep(0.05)  # a hand's pause; the X server keeps move and press in order
        self.x("click", 1)

    def wait_drawn_window(self, area, what, timeout=10):
        """Waits until the window at `area` shows a painted skin (MIN_COLOURS colours or
        more in a sample of its pixels), whatever its scale."""
        def colours():
            self.alive()
            rows = self.grab(area)[::8]
            return len({row[i:i + 3] for row in rows for i in range(0, len(row), 24)})
        seen = h.settled(colours, lambda n: n >= MIN_COLOURS, timeout, poll=0.1)
        if seen < MIN_COLOURS:
            raise h.StepFailed(f"waited {timeout} s for {what}: {seen} colours, want {MIN_COLOURS} or more")

    def doc_shot(self, name):
        shot = self.screenshot(f"{name}.png")
        if self.doc_dir:
            self.doc_dir.mkdir(parents=True, exist_ok=True)
            subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-i", str(shot), "-vf", "scale=640:-1",
                            str(self.doc_dir / f"{name}.png")], check=True)
        return shot

    def main(self):
        self.begin("install and the demo disc")
        self.inst.make()
        win_w, win_h = self.inst.window_size("main")
        main_rects = self.inst.skin_rects("main")
        _, ids = h.SCREENS["main"]
        button = self.buttons("main", 0, ids)
        for (screen_w, screen_h), env, name in SCREENS:
            self.one_screen(screen_w, screen_h, env, name, win_w, win_h, main_rects, button)

    def one_screen(self, screen_w, screen_h, env, name, win_w, win_h, main_rects, button):
        self.begin(f"{name}: the fitted main menu")
        self.xvfb = h.Xvfb(f"{screen_w}x{screen_h}")
        self.trace = h.Trace(self.work / f"trace-{name}.log")
        self.start_player(env)
        self.expect(lambda e: h.is_screen(e, 0, 10), "switch to the main menu (0 -> 10)", 20)
        self.scale = min(screen_w / win_w, screen_h / win_h)
        want_w, want_h = round(win_w * self.scale), round(win_h * self.scale)
        x, y, w, hgt = self.wait_window(want_w, want_h)
        print(f"  main window {w} x {hgt} at ({x}, {y}) on the {screen_w} x {screen_h} screen")
        self.soft(x >= 0 and y >= 0 and x + w <= screen_w and y + hgt <= screen_h,
                  f"the main window ({x}, {y}, {w}, {hgt}) leaves the {screen_w} x {screen_h} screen")
        self.soft(abs(w / hgt - win_w / win_h) < 0.01, f"the window {w} x {hgt} lost the skin's shape")
        for k, r in enumerate(main_rects[1:]):
            left, top = x + r[0] * self.scale, y + r[1] * self.scale
            right, bottom = x + r[2] * self.scale, y + r[3] * self.scale
            self.soft(left >= 0 and top >= 0 and right <= screen_w + 0.5 and bottom <= screen_h + 0.5,
                      f"control {h.MAIN_IDS[k]} at ({left:.0f}, {top:.0f}, {right:.0f}, {bottom:.0f}) "
                      f"is off the screen")
        self.wait_drawn_window((x, y, w, hgt), "the fitted main menu painted")
        self.doc_shot(f"fit-{name}")
        origin = (x, y)

        if name.endswith("dpr2"):
            self.full_screen(origin, button, screen_w, screen_h, name)

        self.begin(f"{name}: a click on 닫기 ends the player")
        self.close(origin, button[1010], 10)
        self.xvfb.stop()
        self.log.close()
        self.log = None

    def full_screen(self, origin, button, screen_w, screen_h, name):
        self.begin(f"{name}: log in")
        self.click(origin, button[1076], "user choice (1076)")
        lw, lh = self.inst.dialog_size("login")
        dlg = self.wait_window(round(lw * self.scale), round(lh * self.scale), 5)[:2]
        self.wait_focus(round(lw * self.scale), round(lh * self.scale), "the log-in dialog")
        self.click(dlg, h.LOGIN_NAME_EDIT, "name edit")
        self.x("type", "--delay", 20, LEARNER)
        self.click(dlg, h.LOGIN_ADD, "add")
        self.click(dlg, h.LOGIN_LOGIN, "log in")
        self.wait_closed(round(lw * self.scale), round(lh * self.scale), 5)

        self.begin(f"{name}: the film in full screen")
        movie_placed, movie_ids = h.SCREENS["movie"]
        movie = self.buttons("movie", movie_placed, movie_ids)
        self.click(origin, button[1001], "film (1001)")
        self.expect(lambda e: h.is_screen(e, 10, 20), "switch 10 -> 20")
        self.click(origin, movie[1005], "play (1005)")
        self.expect(lambda e: e.get("event") == "caption" and e.get("index") == 0 and e.get("screen") == 20,
                    "first caption", 10)
        mark = len(self.trace.events())
        self.click(origin, movie[1055], "full screen (1055)")
        self.expect(lambda e: h.is_screen(e, 20, 70), "switch 20 -> 70", after=mark)
        full = h.settled(self.covering, bool, 10)
        self.soft(bool(full), f"no window covers the screen in full screen: {self.windows()}")

        def caption_band():
            # The caption band is the bottom of the screen: its white text is centred on the
            # screen's middle when the band spans the screen's width.
            shot = self.doc_shot(f"fit-{name}-full-screen")
            width, _, rows = h.read_bmp(self.bmp(shot))
            band = rows[-round(60 * self.scale):]
            xs = [i // 3 for row in band for i in range(0, len(row), 3) if min(row[i:i + 3]) > 200]
            # The band's own background reaches the screen's right edge.
            edge = [row[3 * (width - 8):3 * (width - 8) + 3] for row in band]
            return width, xs, edge
        # Shot again until the band is painted with its caption; judged below either way.
        width, xs, edge = h.settled(caption_band, lambda b: b[1] and any(max(px) > 16 for px in b[2]), 20, poll=0.2)
        self.soft(bool(xs), "no caption text in the full-screen caption band")
        self.soft(any(max(px) > 16 for px in edge),
                  f"the caption band is black at the screen's right edge ({edge[len(edge) // 2]!r})")
        if xs:
            middle = (min(xs) + max(xs)) / 2
            print(f"  caption text from x {min(xs)} to {max(xs)}, centred at {middle:.0f} of {width}")
            self.soft(abs(middle - screen_w / 2) < screen_w * 0.05,
                      f"the caption is centred at x {middle:.0f}, not on the screen's middle {screen_w / 2:.0f}")

        self.begin(f"{name}: the control bar spans the screen")
        mark = len(self.trace.events())
        self.x("mousemove", "--sync", 200, screen_h - 5)
        self.x("mousemove_relative", "--sync", 0, 1)
        self.expect(lambda e: h.is_screen(e, 70, 80), "switch 70 -> 80", after=mark)
        full = h.settled(self.covering, bool, 10)
        self.wait_drawn_window((0, 0, screen_w, screen_h), "the control bar's screen painted")
        self.soft(bool(full), f"the control bar's screen does not cover the screen: {self.windows()}")
        self.doc_shot(f"fit-{name}-control-bar")
        mark = len(self.trace.events())
        self.key("Escape")
        self.expect(lambda e: h.is_screen(e, 80, 20), "switch 80 -> 20", after=mark)
        # The window back at its fitted size and place before a click at its controls.
        win_w, win_h = self.inst.window_size("main")
        back = self.wait_window(round(win_w * self.scale), round(win_h * self.scale))
        self.soft(back[:2] == origin, f"the window came back from full screen at {back[:2]}, not at {origin}")
        mark = len(self.trace.events())
        self.click(origin, movie[1009], "home (1009)")
        self.expect(lambda e: h.is_screen(e, 20, 10), "switch 20 -> 10", after=mark)

    def covering(self):
        """The player's windows that cover the whole screen."""
        size = self.screen_size()
        return [g for g in self.windows().values() if g == (0, 0, *size)]

    def bmp(self, png):
        out = png.with_suffix(".bmp")
        subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-i", str(png), "-pix_fmt", "bgr24", str(out)], check=True)
        return out


if __name__ == "__main__":
    sys.exit(h.walk_main(Run, ["Xvfb", "xdotool", "ffmpeg"], [("--screenshots", "also write the fitted screens here")]))
