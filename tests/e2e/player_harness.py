"""Runs the installed player on the demo disc, as a learner would meet it: an installation
made with `cmake --install`, the demo disc from make-demo-disc.sh mapped as drive E:, a
private registry store, runtime folder and home, null sound, the trace and the
message-box log; and the walk of a run driven with real pointer clicks and keys
(xdotool). Shared by the end-to-end tests and the start-up benchmark."""

import argparse
import json
import os
import re
import shutil
import struct
import subprocess
import time
import traceback
import wave
from pathlib import Path

PLAYER_KEY = "Software\\Vantrel\\Talvenor_Ani"


class HarnessError(Exception):
    pass


def missing_programs(names):
    return [n for n in names if shutil.which(n) is None]


def run(argv, **kwargs):
    r = subprocess.run(argv, capture_output=True, text=True, **kwargs)
    if r.returncode != 0:
        raise HarnessError(f"{' '.join(map(str, argv))} failed ({r.returncode}):\n{r.stdout}{r.stderr}")
    return r.stdout


class Installation:
    """An installed player and the demo disc in `work`, recorded in a private store."""

    def __init__(self, build_dir, source_dir, work, cmake="cmake"):
        self.build = Path(build_dir).resolve()
        self.source = Path(source_dir).resolve()
        self.work = Path(work).resolve()
        self.cmake = cmake
        self.install = self.work / "install"
        self.disc = self.work / "disc"
        self.registry = self.work / "registry"
        self.home = self.work / "home"
        self.runtime = self.work / "run"
        self._pictures = {}

    MARKER = ".talvenor-run"

    def make(self, two_part=False):
        # The folder is made afresh; one that this harness did not make is left alone.
        if self.work.exists():
            if any(self.work.iterdir()) and not (self.work / self.MARKER).exists():
                raise HarnessError(f"{self.work} exists and was not made by this harness; not removing it")
            shutil.rmtree(self.work)
        self.work.mkdir(parents=True)
        (self.work / self.MARKER).touch()
        run([self.cmake, "--install", str(self.build), "--prefix", str(self.install)])
        run(["bash", str(self.source / "tools/demo/make-demo-disc.sh"), str(self.build), str(self.disc),
             *(["--two-part"] if two_part else [])])
        for folder in (self.registry, self.home / ".config"):
            folder.mkdir(parents=True)
        # The instance lock lives here; it must be this user's own folder, mode 0700.
        self.runtime.mkdir(mode=0o700)
        self.reg("set", "HKCU", PLAYER_KEY, "Program Path", "--string", str(self.install))
        self.reg("set", "HKCU", PLAYER_KEY + "\\Drives", "E", "--string", str(self.disc))

    def reg(self, *args):
        return run([str(self.install / "bin/talvenor-reg"), *args], env=self.env({}))

    def env(self, extra):
        # Only what the player needs, so the caller's sound server, display, settings
        # and registry cannot leak into the run.
        env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": str(self.home),
            "XDG_CONFIG_HOME": str(self.home / ".config"),
            "XDG_RUNTIME_DIR": str(self.runtime),
            "LANG": "C.UTF-8",
            "TALVENOR_REGISTRY_DIR": str(self.registry),
            "TALVENOR_MOUNT_TABLE": "/dev/null",
            "TALVENOR_AUDIO_OUTPUT": "null",
            "TALVENOR_SPEECH_INPUT": "null",
            "TALVENOR_SPEECH_OUTPUT": "null",
        }
        env.update(extra)
        return env

    def skin_rects(self, screen):
        """The rectangles of skin/ani/<screen>/button.ini as (left, top, right, bottom)."""
        numbers = [int(n) for n in (self.install / "skin/ani" / screen / "button.ini").read_text().split()]
        return [tuple(numbers[i:i + 4]) for i in range(0, len(numbers) - 3, 4)]

    def window_size(self, screen):
        """(width, height) of a screen's window: the first rectangle of its button.ini."""
        left, top, right, bottom = self.skin_rects(screen)[0]
        return right - left, bottom - top

    def dialog_size(self, name):
        """(width, height) of a secondary dialog: the size of its picture other/NAME.bmp."""
        width, height = struct.unpack_from("<ii", (self.install / "skin/ani/other" / f"{name}.bmp").read_bytes(), 18)
        return width, abs(height)

    def picture(self, relative):
        # Read once: the walks compare the screen with the same pictures again and again.
        if relative not in self._pictures:
            self._pictures[relative] = read_bmp(self.install / "skin/ani" / relative)
        return self._pictures[relative]


class Xvfb:
    """A private X server on a free display number, which Xvfb reports itself; 1024 x 768,
    the skin's own size, so the player draws its screens unscaled."""

    def __init__(self, size="1024x768"):
        self.size = size
        self.proc = None
        self.display = None

    def start(self):
        r, w = os.pipe()
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(w), "-screen", "0", self.size + "x24", "-nolisten", "tcp", "-noreset"],
            pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(w)
        number = b""
        deadline = time.monotonic() + 10
        os.set_blocking(r, False)
        while time.monotonic() < deadline and not number.endswith(b"\n"):
            try:
                chunk = os.read(r, 16)
            except BlockingIOError:
                time.sleep(0.01)
                continue
            if not chunk:
                break
            number += chunk
        os.close(r)
        if not number.strip():
            self.stop()
            raise HarnessError("Xvfb did not report a display within 10 s")
        self.display = ":" + number.decode().strip()
        return self.display

    def stop(self):
        end_process(self.proc)


class Trace:
    """The player's trace file, read as it grows."""

    def __init__(self, path):
        self.path = Path(path)

    def events(self):
        if not self.path.exists():
            return []
        out = []
        for line in self.path.read_text(encoding="utf-8", errors="replace").splitlines():
            try:
                out.append(json.loads(line))
            except json.JSONDecodeError:
                pass  # a line still being written
        return out

    def find(self, predicate):
        for e in self.events():
            if predicate(e):
                return e
        return None

    def wait_for(self, predicate, timeout, proc=None, poll=0.005):
        deadline = time.monotonic() + timeout
        while True:
            e = self.find(predicate)
            if e is not None or time.monotonic() >= deadline:
                return e
            if proc is not None and proc.poll() is not None:
                return self.find(predicate)
            time.sleep(poll)

    def text(self):
        return self.path.read_text(encoding="utf-8", errors="replace") if self.path.exists() else "(no trace)\n"


def inside(origin, geometry):
    """The rectangle (left, top, right, bottom) that a window's geometry (x, y, width,
    height) covers of the window at `origin`."""
    left, top = geometry[0] - origin[0], geometry[1] - origin[1]
    return left, top, left + geometry[2], top + geometry[3]


def is_screen(e, old, new):
    return e.get("event") == "screen" and e.get("from") == old and e.get("to") == new


def read_bmp(path):
    """(width, height, rows of RGB bytes top-down) of an uncompressed 8-, 24- or 32-bit BMP."""
    data = Path(path).read_bytes()
    if data[:2] != b"BM":
        raise HarnessError(f"{path} is not a BMP")
    offset, = struct.unpack_from("<I", data, 10)
    header, width, height, _, bits, compression = struct.unpack_from("<IiiHHI", data, 14)
    if bits not in (8, 24, 32) or compression not in (0, 3):
        raise HarnessError(f"{path}: {bits}-bit BMP with compression {compression} is not read here")
    palette = []
    if bits == 8:
        table = data[14 + header:offset]
        palette = [bytes((table[i + 2], table[i + 1], table[i])) for i in range(0, len(table) - 3, 4)]
    step = max(1, bits // 8)
    stride = (width * step + 3) & ~3
    rows = []
    for y in range(abs(height)):
        src = height - 1 - y if height > 0 else y
        row = data[offset + src * stride: offset + src * stride + width * step]
        if bits == 8:
            rows.append(b"".join(palette[i] for i in row))
            continue
        rgb = bytearray(width * 3)
        rgb[0::3] = row[2::step]
        rgb[1::3] = row[1::step]
        rgb[2::3] = row[0::step]
        rows.append(bytes(rgb))
    return width, abs(height), rows


# --- a walk through the player

SKIP = 77  # ctest's SKIP_RETURN_CODE of the walks
WM_SPEECH_LEVEL, WM_SPEECH_RESULT, WM_SPEECH_NOMATCH = 0x7E9, 0x7EA, 0x7EB
# How the dictation draws a blank not yet answered.
OPEN_BLANK = "(     )"
# The main menu's controls in the order of its button.ini, after the window's rectangle.
MAIN_IDS = [1075, 1011, 1012, 1010, 1001, 1002, 1003, 1004, 1013, 1074, 1076, 1103, 1104, 1153, 1154]
# button.ini order of each screen's controls, after the window and the placed windows.
SCREENS = {
    "main": (0, MAIN_IDS),
    "movie": (1, [1009, 1077, 1055, 1056, 1057, 1058, 1030, 1019, 1054, 1005, 1006, 1007, 1079,
                  1016, 1017, 1020, 1053, 1080, 1081, 1082]),
    "role": (2, [1021, 1083, 1084, 1059, 1060, 1061, 1085, 1043, 1121, 1086, 1062, 1014, 1042, 1015,
                 1087, 1022, 1023, 1026, 1041, 1088, 1089, 1063]),
    "pron": (3, [1027, 1092, 1093, 1064, 1065, 1066, 1046, 1047, 1048, 1068, 1120, 1094, 1067, 1044,
                 1024, 1025, 1028, 1029, 1095, 1031, 1096, 1097, 1069, 1124, 1125, 1045, 1128]),
    "dict": (6, [1034, 1098, 1099, 1070, 1071, 1072, 1040, 1050, 1073, 1051, 1052, 1032, 1035, 1036,
                 1100, 1038, 1101, 1033, 1126, 1127]),
    "score": (0, [1078, 1109, 1110, 1106, 1107, 1108, 1111, 1112, 1113, 1114, 1115, 1116, 1117, 1118,
                  1119, 1105]),
}
# The login dialog's name edit in pixels: dialog units (125, 126, 96, 12) of its 9 pt font,
# 7 x 12 pixels per 4 x 8 units; its picture buttons, in client pixels.
LOGIN_NAME_EDIT = (125 * 7 // 4, 126 * 12 // 8, (125 + 96) * 7 // 4, (126 + 12) * 12 // 8)
LOGIN_ADD = (203, 222, 287, 243)
LOGIN_LOGIN = (226, 261, 284, 294)
# The role dialog: its OK, and the second entry of its list (dialog units (8, 23) of its
# 9 pt font: Mina, after the Captain, who has the most lines), at a height that holds for
# any entry height from 13 to 26 pixels.
ROLE_OK = (91, 280, 148, 314)
ROLE_ENTRY_1 = (40, 60, 80, 64)
# Each screen's skin folder and the number of placed windows (the film, boxes) that its
# button.ini lists before the controls: what the screen shows other than its picture.
SCREEN_SKINS = {10: ("main", 0), 20: ("movie", 1), 30: ("role", 2), 40: ("pron", 3), 50: ("dict", 6),
                60: ("score", 0), 70: ("moviefs", 1), 80: ("moviefs2", 1)}
# Share of a painted screen's or dialog's area that is its skin picture. Painted, a screen
# shows 90 % or more of its own picture and at most 60 % of any other screen's; a dialog
# shows 40 % (the role dialog's list covers the rest) to 98 % of its own, and next to
# nothing of it before it is painted.
SCREEN_PAINTED = 0.75
DIALOG_PAINTED = 0.3


class StepFailed(Exception):
    """The walk cannot go on from this step."""


def wait_until(predicate, timeout, what, poll=0.05):
    """The first true value of `predicate()` within `timeout` seconds, asked every `poll`
    seconds; StepFailed naming what was awaited when none came. For checks that hold as
    soon as the player has reacted, in place of a pause that a loaded machine outlasts."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise StepFailed(f"waited {timeout} s for {what}, in vain")
        time.sleep(poll)


def settled(probe, ok, timeout, poll=0.05):
    """The value of `probe()` once `ok` takes it, or its last value after `timeout`
    seconds: for a check that then judges the value itself (a soft one, with its own
    message)."""
    deadline = time.monotonic() + timeout
    while True:
        value = probe()
        if ok(value) or time.monotonic() >= deadline:
            return value
        time.sleep(poll)


def picture_share(rows, picture, skip=(), within=None, block=8):
    """The share of `rows` (RGB rows of a window's area) that is the same as `picture`'s
    rows, in blocks of `block` pixels, leaving out the `skip` rectangles (left, top,
    right, bottom) where the window shows what is not in the picture (the film), and,
    with `within`, all but that rectangle."""
    same = total = 0
    step = 3 * block
    left, top, right, bottom = within or (0, 0, 1 << 30, 1 << 30)
    for y, (row, want) in enumerate(zip(rows, picture)):
        if not top <= y < bottom:
            continue
        spans = [(r[0], r[2]) for r in skip if r[1] <= y < r[3]]
        width = min(len(row), len(want))
        if not spans and within is None and row[:width] == want[:width]:
            blocks = (width + step - 1) // step
            same += blocks
            total += blocks
            continue
        for i in range(0, width, step):
            x = i // 3
            if not left <= x < right or any(a <= x < b for a, b in spans):
                continue
            total += 1
            same += row[i:i + step] == want[i:i + step]
    if not total:
        raise HarnessError(f"no part of the area is compared (within {within}, leaving out {list(skip)})")
    return same / total


def speech(e, msg):
    return e.get("event") == "speech" and e.get("msg") == msg


def end_process(proc, grace=5):
    """Terminates a child that still runs, killing it after `grace` seconds."""
    if proc is None or proc.poll() is not None:
        return
    proc.terminate()
    try:
        proc.wait(grace)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


def blank_word(sentence, shown):
    """The word of `sentence` that the drawn sentence `shown` leaves blank."""
    words = [w for w in re.split(r"[ `~!@#$*()\-_+=|\\\[\]{};:\",./<>?]+", sentence) if w]
    parts = shown.replace(OPEN_BLANK, "\0").split()
    if len(parts) != len(words) or parts.count("\0") != 1:
        raise StepFailed(f"{shown!r} is not {words} with one blank")
    return words[parts.index("\0")]


def espeak(path, text, voice="en-us"):
    """(wave parameters, frames) of espeak-ng saying `text`, its WAV kept at `path`."""
    run(["espeak-ng", "-v", voice, "-w", str(path), text])
    with wave.open(str(path)) as w:
        return w.getparams(), w.readframes(w.getnframes())


def room(samples, seed=7):
    """A quiet room: low noise (about -60 dBFS), the same every run. A microphone never
    gives exact digital silence."""
    state = seed
    out = bytearray()
    for _ in range(samples):
        state = (state * 1103515245 + 12345) & 0x7FFFFFFF
        out += struct.pack("<h", (state >> 16) % 61 - 30)
    return bytes(out)


def write_wav(path, params, pieces, quiet=None):
    """A WAV of `pieces` in order: frames as bytes, or seconds of silence as numbers
    (exact zeros, or the room's noise with quiet=True)."""
    def silence(seconds):
        n = int(params.framerate * seconds)
        return room(n) if quiet else b"\0\0" * n
    with wave.open(str(path), "wb") as w:
        w.setparams(params)
        w.writeframes(b"".join(p if isinstance(p, bytes) else silence(p) for p in pieces))
    return path


class PlayerWalk:
    """One run of the installed player on its own X server, driven through xdotool, with
    the trace read as it grows. A subclass's main() is the walk; a failed check either
    raises StepFailed (the walk stops) or is noted with soft() (the walk goes on)."""

    def __init__(self, args):
        self.inst = Installation(args.build, args.source, args.work, args.cmake)
        self.work = self.inst.work
        self.xvfb = Xvfb()
        self.display = None
        self.proc = None
        self.log = None
        self.trace = Trace(self.work / "trace.log")
        self.msgbox_log = self.work / "msgbox.log"
        self.step = "set-up"
        self.soft_failures = []

    # --- X

    def x(self, *args):
        r = subprocess.run(["xdotool", *map(str, args)], capture_output=True, text=True,
                           env={"DISPLAY": self.display, "PATH": "/usr/bin:/bin"})
        return r.stdout if r.returncode == 0 else ""

    def windows(self):
        """Visible windows of the player: {id: (x, y, width, height)}."""
        out = {}
        for wid in self.x("search", "--onlyvisible", "--pid", self.proc.pid, "").split():
            g = dict(line.split("=", 1) for line in self.x("getwindowgeometry", "--shell", wid).split())
            if g:
                out[wid] = (int(g["X"]), int(g["Y"]), int(g["WIDTH"]), int(g["HEIGHT"]))
        return out

    def fits(self, geometry, width, height):
        return geometry[2:] == (width, height)

    def wait_window(self, width, height, timeout=10):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline and self.proc.poll() is None:
            for g in self.windows().values():
                if self.fits(g, width, height):
                    return g
            time.sleep(0.05)
        raise StepFailed(f"no visible {width} x {height} window of the player within {timeout} s "
                         f"(windows: {self.windows() if self.proc.poll() is None else 'player ended'})")

    def wait_closed(self, width, height, timeout=5):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline and any(self.fits(g, width, height) for g in self.windows().values()):
            time.sleep(0.05)
        self.alive()
        if any(self.fits(g, width, height) for g in self.windows().values()):
            raise StepFailed(f"the {width} x {height} dialog is still open after {timeout} s")

    def focused(self):
        """(x, y, width, height) of the window that has the keyboard, None when it is none of
        the player's."""
        return self.windows().get(self.x("getwindowfocus").strip())

    def wait_focus(self, width, height, what, timeout=10):
        """Waits until the player's window of that size has the keyboard."""
        try:
            wait_until(lambda: self.alive() or ((g := self.focused()) is not None and self.fits(g, width, height)),
                       timeout, what)
        except StepFailed:
            if self.proc.poll() is not None:
                raise
            raise StepFailed(f"waited {timeout} s for the keyboard in {what} ({width} x {height}); "
                             f"it is in {self.focused() or 'no window of the player'}") from None

    def click(self, origin, rect, what):
        cx, cy = origin[0] + (rect[0] + rect[2]) // 2, origin[1] + (rect[1] + rect[3]) // 2
        print(f"  click {what} at ({cx}, {cy})")
        self.x("mousemove", "--sync", cx, cy)
        # A hand's pause between moving and pressing; the X server keeps the two in order
        # whatever the load, so nothing of the player is awaited here.
        time.sleep(0.05)
        self.x("click", 1)

    def key(self, name):
        print(f"  key {name}")
        self.x("key", name)

    def screen_size(self):
        w, hgt = self.x("getdisplaygeometry").split()
        return int(w), int(hgt)

    def screenshot(self, name, quiet=False):
        """The whole X screen into the work folder."""
        path = self.work / name
        subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-f", "x11grab", "-video_size",
                        "%dx%d" % self.screen_size(), "-i", self.display, "-frames:v", "1", str(path)], check=True)
        if not quiet:
            print(f"  screenshot {path}")
        return path

    def grab(self, area):
        """Rows of RGB bytes of a screen area (x, y, width, height) as it is shown now."""
        x, y, w, hgt = area
        raw = subprocess.run(["ffmpeg", "-loglevel", "error", "-f", "x11grab", "-video_size", f"{w}x{hgt}",
                              "-i", f"{self.display}+{x},{y}", "-frames:v", "1", "-f", "rawvideo",
                              "-pix_fmt", "rgb24", "-"], capture_output=True, check=True).stdout
        return [raw[r * w * 3:(r + 1) * w * 3] for r in range(hgt)]

    def wait_picture(self, area, picture, what, least=None, most=None, skip=(), within=None, timeout=10):
        """Waits until `area` of the screen shows at least `least` (or at most `most`) of
        `picture` (a skin picture's path under skin/ani, or rows) outside the `skip`
        rectangles of the area, or only `within` one."""
        rows = self.inst.picture(picture)[2] if isinstance(picture, str) else picture
        seen = []

        def shown():
            self.alive()
            seen.append(picture_share(self.grab(area), rows, skip, within))
            return seen[-1] >= least if least is not None else seen[-1] <= most
        try:
            wait_until(shown, timeout, what, poll=0.1)
        except StepFailed:
            if not seen or self.proc.poll() is not None:
                raise  # the player ended: that is the failure
            want = f"at least {least:.0%}" if least is not None else f"at most {most:.0%}"
            raise StepFailed(f"waited {timeout} s for {what}: {seen[-1]:.0%} of {within or 'the area'} at "
                             f"{area} is {picture if isinstance(picture, str) else 'as before'}, want {want}") from None

    def screen_area(self, origin, screen):
        """(area, placed windows, picture) of a screen in the window at `origin`."""
        folder, placed = SCREEN_SKINS[screen]
        rects = self.inst.skin_rects(folder)
        left, top, right, bottom = rects[0]
        return (*origin, right - left, bottom - top), rects[1:1 + placed], f"{folder}/main.bmp"

    def wait_painted(self, origin, screen, within=None, timeout=10):
        """Waits until the screen `screen` is painted in the window at `origin`; with
        `within` (a rectangle of the window), that part of it (where a dialog was)."""
        area, placed, picture = self.screen_area(origin, screen)
        self.wait_picture(area, picture, f"screen {screen} painted{' at %s' % (within,) if within else ''}",
                          least=SCREEN_PAINTED, skip=placed, within=within, timeout=timeout)

    def wait_drawn(self, origin, screen, rect, what, timeout=10):
        """Waits until the control at `rect` of screen `screen` draws something (a text)
        over the screen's bare picture."""
        area, _, picture = self.screen_area(origin, screen)
        self.wait_picture(area, picture, what, most=0.95, within=rect, timeout=timeout)

    def wait_changed(self, area, before, what, skip=(), within=None, timeout=10):
        """Waits until `area` (or the part `within` it) shows anything else than `before`,
        its rows grabbed earlier."""
        self.wait_picture(area, before, what, most=0.9999, skip=skip, within=within, timeout=timeout)

    def wait_dialog_painted(self, geometry, name, timeout=10):
        """Waits until the dialog `name` (its picture other/NAME.bmp) is painted in its window."""
        self.wait_picture(geometry, f"other/{name}.bmp", f"the {name} dialog painted", least=DIALOG_PAINTED,
                          timeout=timeout)

    # --- the player

    def buttons(self, screen, placed, ids):
        """{id: rectangle} of a screen's controls: button.ini holds the window's rectangle,
        then the `placed` windows', then the controls in the order of `ids`."""
        rects = self.inst.skin_rects(screen)
        return {i: rects[1 + placed + k] for k, i in enumerate(ids)}

    def start_player(self, env=None):
        """Xvfb, then the installed player with the trace, the message-box log and every
        box answered Yes; `env` adds to the environment."""
        self.display = self.xvfb.start()
        self.log = open(self.work / "player.log", "wb")
        self.proc = subprocess.Popen(
            [str(self.inst.install / "Talvenor_Ani.exe")], cwd=self.work, stdout=self.log, stderr=subprocess.STDOUT,
            env=self.inst.env({"DISPLAY": self.display, "QT_QPA_PLATFORM": "xcb",
                               "TALVENOR_TRACE": str(self.trace.path),
                               "TALVENOR_MSGBOX_LOG": str(self.msgbox_log),
                               "TALVENOR_MSGBOX_ANSWERS": "Yes", **(env or {})}))

    def switch(self, origin, rect, old, new, what):
        """A click that must switch the screen from `old` to `new`. The player has set the
        new screen up when it traces the switch, and clicks and keys reach it after that;
        only a picture of the screen needs to wait for its painting (wait_painted)."""
        mark = len(self.trace.events())
        self.click(origin, rect, what)
        self.expect(lambda e: is_screen(e, old, new), f"switch {old} -> {new}", after=mark)

    def say(self, name, text, voice="en-us", lead=0.6, quiet=None):
        """name.wav: espeak-ng saying `text` between silences, as the learner would."""
        params, frames = espeak(self.work / f"{name}-tts.wav", text, voice)
        return write_wav(self.work / f"{name}.wav", params, [lead, frames, 1.2], quiet)

    def log_in(self, origin, user_button, dialog_size, name, before_log_in=None):
        """The log-in command, a new learner typed, added and logged in; the dialog
        closes. `before_log_in` runs with the name added (a screenshot). The dialog's
        geometry."""
        self.click(origin, user_button, "user choice (1076)")
        geometry = self.wait_window(*dialog_size, 5)
        dlg = geometry[:2]
        self.wait_focus(*dialog_size, "the log-in dialog")
        self.click(dlg, LOGIN_NAME_EDIT, "name edit")
        print(f"  type {name!r}")
        self.x("type", "--delay", 20, name)
        before = self.grab(geometry) if before_log_in else None
        self.click(dlg, LOGIN_ADD, "add")
        if before_log_in:
            # The name added shows in the dialog's list (the add button's own look left out).
            self.wait_changed(geometry, before, "the name added in the log-in dialog's list",
                              [LOGIN_ADD, LOGIN_NAME_EDIT])
            before_log_in()
        self.click(dlg, LOGIN_LOGIN, "log in")
        self.wait_closed(*dialog_size, 5)
        return geometry

    def close(self, origin, close_button, timeout=10):
        """The close button, the exit question answered Yes: the player ends with status 0."""
        self.click(origin, close_button, "close")
        try:
            status = self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise StepFailed(f"the player still runs {timeout} s after close was answered Yes") from None
        if status != 0:
            raise StepFailed(f"the player ended with status {status}, not 0")

    def score_file(self, film):
        """(bytes, slots) of the learner's score file for the film (its caption JSON),
        which must be a whole score file of the film's slots."""
        score = self.inst.install / "user" / f"00{film['movieId'] >> 16:04x}.usr"
        data = score.read_bytes() if score.exists() else b""
        n = film["scoreSlotCount"]
        if data[:17] != b"QV_USER_SCORE_100" or len(data) != 45 + 3 * n:
            raise StepFailed(f"{score.name}: {len(data)} bytes starting {data[:17]!r}, "
                             f"want the score file of {n} slots")
        return data, n

    # --- steps and checks

    def begin(self, step):
        self.step = step
        print(f"step: {step}")

    def alive(self):
        if self.proc.poll() is not None:
            raise StepFailed(f"the player ended with status {self.proc.returncode}")

    def expect(self, predicate, what, timeout=5, after=0):
        """The first trace event from number `after` on that the predicate takes."""
        deadline = time.monotonic() + timeout
        while True:
            for e in self.trace.events()[after:]:
                if predicate(e):
                    return e
            if time.monotonic() >= deadline or self.proc.poll() is not None:
                raise StepFailed(f"the trace has no {what} within {timeout} s")
            time.sleep(0.01)

    def answer(self, what, timeout, after):
        """The engine's answer to the learner (a result or a no-match) from trace event
        number `after` on."""
        return self.expect(lambda e: speech(e, WM_SPEECH_RESULT) or speech(e, WM_SPEECH_NOMATCH), what, timeout, after)

    def soft(self, ok, message):
        # A check whose failure does not stop the walk: the rest still runs and reports.
        if not ok:
            print(f"  FAILED: {message}")
            self.soft_failures.append(f"{self.step}: {message}")

    def stop(self, failed):
        """Ends the player and the X server, after a screenshot when the walk failed while
        the player was up. Prints nothing, so that a closed output cannot leave them
        running; returns what to say about the screenshot."""
        note = None
        try:
            if failed and self.proc is not None and self.proc.poll() is None:
                try:
                    note = f"screenshot at the failure: {self.screenshot('failure.png', quiet=True)}"
                except Exception as e:  # the display may be gone already
                    note = f"(no screenshot: {e})"
        finally:
            end_process(self.proc)
            self.xvfb.stop()
            if self.log:
                self.log.close()
        return note

    def passed(self, args):
        """After a walk without failures: the logs and screenshots stay, the installation
        and the disc go."""
        for folder in (self.inst.install, self.inst.disc):
            shutil.rmtree(folder, ignore_errors=True)


def walk_main(walk_class, programs, options=(), skip_hint=""):
    """Runs one walk from the command line (--build, --source, --work, --cmake and the
    walk's own options, each a (flag, help) pair) and reports it; the exit status for
    ctest (SKIP when a program it needs is missing)."""
    p = argparse.ArgumentParser()
    p.add_argument("--build", required=True)
    p.add_argument("--source", required=True)
    p.add_argument("--work", required=True)
    p.add_argument("--cmake", default="cmake")
    for flag, help_text in options:
        p.add_argument(flag, help=help_text)
    args = p.parse_args()
    missing = missing_programs(programs)
    if missing:
        print(f"skipped: {', '.join(missing)} not installed{skip_hint}")
        return SKIP
    walk = walk_class(args)
    started = time.monotonic()
    error = None
    try:
        walk.main()
    except (StepFailed, HarnessError, OSError, subprocess.CalledProcessError) as e:
        error = e
    except Exception as e:  # a fault of the script itself: the same report, with where
        error = f"{type(e).__name__}: {e}\n{traceback.format_exc()}"
    finally:
        note = walk.stop(error is not None or bool(walk.soft_failures))
    failed = error is not None or bool(walk.soft_failures)
    if note:
        print(note)
    if error is not None:
        print(f"\nFAILED at step '{walk.step}': {error}")
    for f in walk.soft_failures:
        print(f"FAILED: {f}")
    if failed:
        events = [e for e in walk.trace.events() if not speech(e, WM_SPEECH_LEVEL)]
        print(f"\n--- trace without levels ({walk.trace.path})\n" + "\n".join(map(json.dumps, events)))
        if walk.msgbox_log.exists():
            print(f"--- message boxes ({walk.msgbox_log})\n{walk.msgbox_log.read_text(encoding='utf-8')}")
        player_log = walk.work / "player.log"
        if player_log.exists():
            print(f"--- player output ({player_log})\n{player_log.read_text(errors='replace')[-4000:]}")
    else:
        walk.passed(args)
    print(f"{'failed' if failed else 'passed'} in {time.monotonic() - started:.1f} s; files in {walk.work}")
    return 1 if failed else 0
