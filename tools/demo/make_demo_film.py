#!/usr/bin/env python3
"""make_demo_film.py CAPTIONS.json OUT.mpg

Makes the demo film of a caption description: each character's lines spoken by
espeak-ng with a voice of its own at the caption's start time, over a small animated
lighthouse scene with the speaker's name shown, encoded as a Video CD's MPEG-1 stream
(352x240, 29.97 frames per second, MPEG audio layer 2).
"""
import json
import os
import subprocess
import sys
import tempfile

VOICES = ["en-us+f3", "en-us+m3", "en-gb+m7", "en-us+f2", "en-gb+m2"]
FONT = "/usr/share/fonts/truetype/nanum/NanumGothicBold.ttf"


def escape_drawtext(text):
    # drawtext's own escaping: backslash, colon, quote and percent are special.
    return (text.replace("\\", "\\\\").replace(":", "\\:").replace("'", "\u2019")
            .replace("%", "\\%"))


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: make_demo_film.py CAPTIONS.json OUT.mpg")
    doc = json.load(open(sys.argv[1], encoding="utf-8"))
    out = sys.argv[2]
    captions = doc["captions"]
    names = {i: rb["name"] for i, rb in enumerate(doc.get("roleBase", []))}
    duration = max(c["end"] for c in captions) + 3.0

    with tempfile.TemporaryDirectory() as tmp:
        inputs = []
        for i, c in enumerate(captions):
            wav = os.path.join(tmp, f"line{i:03d}.wav")
            voice = VOICES[c["role"] % len(VOICES)] if c["role"] >= 0 else VOICES[0]
            # Speak at a rate that fits the caption's time.
            words = max(1, len(c["texts"][0].split()))
            span = max(0.8, c["end"] - c["start"])
            rate = int(min(185, max(120, words / span * 60 * 1.05)))
            subprocess.run(["espeak-ng", "-v", voice, "-s", str(rate), "-w", wav, c["texts"][0]],
                           check=True)
            inputs.append((wav, c["start"]))

        filters = []
        for i, (_, start) in enumerate(inputs):
            ms = int(round(start * 1000))
            filters.append(f"[{i + 1}:a]aresample=44100,adelay={ms}|{ms}[a{i}]")
        mix_in = "".join(f"[a{i}]" for i in range(len(inputs)))
        filters.append(f"{mix_in}amix=inputs={len(inputs)}:normalize=0:duration=longest,"
                       f"apad=whole_dur={duration}[aout]")

        # The scene: night sky, sea, a lighthouse whose lamp blinks, the speaker's name.
        video = ["[0:v]drawbox=x=0:y=150:w=352:h=90:color=0x1b4965:t=fill",
                 "drawbox=x=0:y=150:w=352:h=3:color=0x62b6cb:t=fill",
                 "drawbox=x=262:y=70:w=26:h=80:color=0xf1faee:t=fill",
                 "drawbox=x=262:y=92:w=26:h=10:color=0xe63946:t=fill",
                 "drawbox=x=262:y=120:w=26:h=10:color=0xe63946:t=fill",
                 "drawbox=x=258:y=56:w=34:h=16:color=0x343a40:t=fill",
                 "drawbox=x=266:y=59:w=18:h=10:color=0xffd166:t=fill:enable='lt(mod(t\\,2)\\,1)'"]
        for c in captions:
            name = escape_drawtext(names.get(c["role"], ""))
            if not name:
                continue
            video.append(f"drawtext=fontfile={FONT}:text='{name}':x=24:y=24:fontsize=22:"
                         f"fontcolor=0xffd166:enable='between(t\\,{c['start']}\\,{c['end']})'")
        filters.append(",".join(video) + "[vout]")

        script = os.path.join(tmp, "filters.txt")
        with open(script, "w", encoding="utf-8") as f:
            f.write(";\n".join(filters))
        cmd = ["ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
               f"color=c=0x0b132b:s=352x240:r=30000/1001:d={duration}"]
        for wav, _ in inputs:
            cmd += ["-i", wav]
        cmd += ["-filter_complex_script", script, "-map", "[vout]", "-map", "[aout]",
                "-target", "ntsc-vcd", "-t", str(duration), out]
        subprocess.run(cmd, check=True)


if __name__ == "__main__":
    main()
