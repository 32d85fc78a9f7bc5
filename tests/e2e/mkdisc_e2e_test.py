#!/usr/bin/env python3
"""A teacher's disc in a learner's player: the installed talvenor-mkdisc turns the demo
film and SRT subtitles (with a speakers list) into a disc folder and an ISO 9660 image;
the image's files, as a mount of it shows them (xorriso reads them out), appear in the
player's mount table as a mounted iso9660 disc, and the installed player loads it under
a private Xvfb: the title with every cue, the log-in, the film with its first caption in
English and Korean, a character of the speakers list in role-play, close."""

import json
import subprocess
import sys
from pathlib import Path

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, str(Path(__file__).resolve().parent))
import player_harness as h  # noqa: E402

LEARNER = "Jun"
SCORE_KEY = 0x4A21
MOUNT_TYPE = "iso9660"


def srt_time(seconds):
    ms = round(seconds * 1000)
    return f"{ms // 3600000:02d}:{ms // 60000 % 60:02d}:{ms // 1000 % 60:02d},{ms % 1000:03d}"


def write_srt(path, cues):
    """An SRT file of (start, end, text) cues, CR LF and a byte order mark as many
    subtitle editors save them."""
    blocks = [f"{n}\r\n{srt_time(s)} --> {srt_time(e)}\r\n{t}\r\n" for n, (s, e, t) in enumerate(cues, 1)]
    path.write_bytes(("\ufeff" + "\r\n".join(blocks)).encode("utf-8"))


class Run(h.PlayerWalk):
    def main(self):
        self.begin("installing the player and the demo film")
        self.inst.make()
        film = json.loads((self.inst.source / "resources/demo/captions01.json").read_text(encoding="utf-8"))
        names = [r["name"] for r in film["roleBase"]]
        cues = film["captions"]

        self.begin("a disc made from subtitles with talvenor-mkdisc")
        write_srt(self.work / "film.en.srt", [(c["start"], c["end"], c["texts"][0]) for c in cues])
        write_srt(self.work / "film.ko.srt", [(c["start"], c["end"], c["texts"][1]) for c in cues])
        (self.work / "film.speakers.txt").write_text(
            "# cue\tcharacter\n" + "".join(f"{n}\t{names[c['role']]}\n" for n, c in enumerate(cues, 1)),
            encoding="utf-8")
        disc = self.work / "teacher-disc"
        made = subprocess.run(
            [str(self.inst.install / "bin/talvenor-mkdisc"), "--film", str(self.inst.disc / "MPEGAV/MUSIC01.dat"),
             "--english", str(self.work / "film.en.srt"), "--korean", str(self.work / "film.ko.srt"),
             "--speakers", str(self.work / "film.speakers.txt"), "--title", "Lighthouse Lesson",
             "--score-key", str(SCORE_KEY), "-o", str(disc), "--iso", str(self.work / "teacher.iso")],
            capture_output=True, text=True, timeout=120)
        print("  " + (made.stdout + made.stderr).strip().replace("\n", "\n  ")[-1200:])
        if made.returncode != 0:
            raise h.StepFailed(f"talvenor-mkdisc ended with {made.returncode}")
        # No kernel mount here: the files as a mount would show them (Rock Ridge names),
        # in the mount table line of a loop device with the image mounted, as a desktop's
        # disk image mounter makes it. The demo disc's letter goes.
        mounted = self.work / "mnt"
        h.run(["xorriso", "-osirrox", "on", "-indev", str(self.work / "teacher.iso"), "-extract", "/", str(mounted)])
        table = self.work / "mounts"
        table.write_text(f"/dev/loop0 {mounted} {MOUNT_TYPE} ro,relatime 0 0\n")
        self.inst.reg("delete", "HKCU", h.PLAYER_KEY + "\\Drives", "E")

        button = self.buttons("main", *h.SCREENS["main"])
        movie = self.buttons("movie", *h.SCREENS["movie"])
        win_w, win_h = self.inst.window_size("main")
        login_w, login_h = self.inst.dialog_size("login")
        role_w, role_h = self.inst.dialog_size("roleplay")

        self.begin("the player loads the teacher's disc")
        self.start_player({"TALVENOR_MOUNT_TABLE": str(table)})
        title = self.expect(lambda e: e.get("event") == "title", "title load", 20)
        self.soft(title.get("part") == 0 and title.get("captions") == len(cues)
                  and abs(title.get("duration", 0) - cues[-1]["end"]) < 10,
                  f"title line {title}: want the part number 0, {len(cues)} captions, about {cues[-1]['end']:.0f} s")
        self.expect(lambda e: h.is_screen(e, 0, 10), "switch to the main menu (0 -> 10)", 20)
        origin = self.wait_window(win_w, win_h)[:2]

        self.begin(f"log in as {LEARNER!r}")
        self.log_in(origin, button[1076], (login_w, login_h), LEARNER)

        self.begin("the film with its first caption")
        self.click(origin, button[1001], "film (1001)")
        self.expect(lambda e: h.is_screen(e, 10, 20), "switch 10 -> 20")
        self.click(origin, movie[1005], "play (1005)")
        first = self.expect(lambda e: e.get("event") == "caption" and e.get("index") == 0
                                  and e.get("screen") == 20, "first caption", 10)
        want = cues[0]["texts"][0] + "\r\n" + cues[0]["texts"][1]
        self.soft(first.get("text") == want, f"first caption {first.get('text')!r}, want {want!r}")
        self.screenshot("teacher-disc-film.png")
        self.click(origin, movie[1009], "home (1009)")
        self.expect(lambda e: h.is_screen(e, 20, 10), "switch 20 -> 10")

        self.begin("role-play: a character of the speakers list chosen")
        self.click(origin, button[1002], "role-play (1002)")
        geometry = self.wait_window(role_w, role_h, 10)
        dlg = geometry[:2]
        self.wait_dialog_painted(geometry, "roleplay")
        self.screenshot("teacher-disc-roles.png")
        # The speakers list gives the Captain the most lines, then Mina: the second entry.
        self.click(dlg, h.ROLE_ENTRY_1, "Mina")
        self.click(dlg, h.ROLE_OK, "OK")
        self.wait_closed(role_w, role_h, 5)
        self.expect(lambda e: h.is_screen(e, 10, 30), "switch 10 -> 30", 10)
        boxes = [e for e in self.trace.events() if e.get("event") == "msgbox"]
        self.soft(not boxes, f"message boxes before the exit: {boxes}")
        self.wait_painted(origin, 30)
        self.screenshot("teacher-disc-role-play.png")
        role = self.buttons("role", *h.SCREENS["role"])
        self.click(origin, role[1021], "home (1021)")
        self.expect(lambda e: h.is_screen(e, 30, 10), "switch 30 -> 10")

        self.begin("close and Yes")
        self.close(origin, button[1010])


def main():
    return h.walk_main(Run, ["Xvfb", "xdotool", "ffmpeg", "xorriso"], skip_hint=" (scripts/deps/e2e.txt, mkdisc.txt)")


if __name__ == "__main__":
    sys.exit(main())
