"""Runs the installed player on the demo disc, as a learner would meet it: an installation
made with `cmake --install`, the demo disc from make-demo-disc.sh mapped as drive E:, a
private registry store, runtime folder and home, null sound, the trace and the
message-box log. Shared by the end-to-end test and the start-up benchmark."""

import json
import os
import shutil
import struct
import subprocess
import time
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

    MARKER = ".talvenor-run"

    def make(self):
        # The folder is made afresh; one that this harness did not make is left alone.
        if self.work.exists():
            if any(self.work.iterdir()) and not (self.work / self.MARKER).exists():
                raise HarnessError(f"{self.work} exists and was not made by this harness; not removing it")
            shutil.rmtree(self.work)
        self.work.mkdir(parents=True)
        (self.work / self.MARKER).touch()
        run([self.cmake, "--install", str(self.build), "--prefix", str(self.install)])
        run(["bash", str(self.source / "tools/demo/make-demo-disc.sh"), str(self.build), str(self.disc)])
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

    def picture(self, relative):
        return read_bmp(self.install / "skin/ani" / relative)


class Xvfb:
    """A private X server on a free display number, which Xvfb reports itself."""

    def __init__(self, size="1280x1024"):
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
        if self.proc and self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()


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


def is_screen(e, old, new):
    return e.get("event") == "screen" and e.get("from") == old and e.get("to") == new


def read_bmp(path):
    """(width, height, rows of RGB bytes top-down) of an uncompressed 24- or 32-bit BMP."""
    data = Path(path).read_bytes()
    if data[:2] != b"BM":
        raise HarnessError(f"{path} is not a BMP")
    offset, = struct.unpack_from("<I", data, 10)
    width, height, _, bits, compression = struct.unpack_from("<iiHHI", data, 18)
    if bits not in (24, 32) or compression not in (0, 3):
        raise HarnessError(f"{path}: {bits}-bit BMP with compression {compression} is not read here")
    step = bits // 8
    stride = (width * step + 3) & ~3
    rows = []
    for y in range(abs(height)):
        src = height - 1 - y if height > 0 else y
        row = data[offset + src * stride: offset + src * stride + width * step]
        rgb = bytearray(width * 3)
        rgb[0::3] = row[2::step]
        rgb[1::3] = row[1::step]
        rgb[2::3] = row[0::step]
        rows.append(bytes(rgb))
    return width, abs(height), rows
