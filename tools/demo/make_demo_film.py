#!/usr/bin/env python3
"""make_demo_film.py CAPTIONS.json OUT.mpg

Makes the demo film of a caption description: each character's lines spoken by
espeak-ng with a voice of its own at the caption's start time, over a small animated
lighthouse scene with the speaker's name shown, encoded as a Video CD's MPEG-1 stream
(352x240, 29.97 frames per second, MPEG audio layer 2).
"""
import array
import concurrent.futures
import json
import os
import subprocess
import sys
import tempfile
import wave

VOICES = ["en-us+f3", "en-us+m3", "en-gb+m7", "en-us+f2", "en-gb+m2"]
FONT = "/usr/share/fonts/truetype/nanum/NanumGothicBold.ttf"


def escape_drawtext(text):
    # drawtext's own escaping: backslash, colon, quote and percent are special.
    return (text.replace("\\", "\\\\").replace(":", "\\:").replace("'", "\u2019")
            .replace("%", "\\%"))


def voice_for(role):
    return VOICES[role % len(VOICES)] if role >= 0 else VOICES[0]


def rate_for(text, span):
    # Speak at a rate that fits the caption's time.
    words = max(1, len(text.split()))
    span = max(0.8, span)
    return int(min(185, max(120, words / span * 60 * 1.05)))


def speak(caption, wav):
    """Writes the caption's English line, in its character's voice, to wav."""
    text = caption["texts"][0]
    rate = rate_for(text, caption["end"] - caption["start"])
    subprocess.run(["espeak-ng", "-v", voice_for(caption["role"]), "-s", str(rate), "-w", wav, text],
                   check=True)


def mix_lines(lines, duration, out):
    """Writes one mono track of duration seconds with each (wav, start) line placed at
    its start. espeak-ng writes 16-bit mono at one rate. Lines mostly follow each other,
    so they are laid end to end; only where one overlaps the last are samples added."""
    rate = None
    track = array.array("h")
    for wav, start in sorted(lines, key=lambda line: line[1]):
        with wave.open(wav) as w:
            if (w.getnchannels(), w.getsampwidth()) != (1, 2):
                sys.exit(f"make_demo_film: {wav}: not 16-bit mono")
            if rate is None:
                rate = w.getframerate()
            elif w.getframerate() != rate:
                sys.exit(f"make_demo_film: {wav}: sample rate {w.getframerate()}, not {rate}")
            samples = array.array("h", w.readframes(w.getnframes()))
        at = int(round(start * rate))
        if at > len(track):
            track.extend(array.array("h", bytes(2 * (at - len(track)))))
        overlap = min(len(samples), len(track) - at)
        for k in range(overlap):
            track[at + k] = max(-32768, min(32767, track[at + k] + samples[k]))
        track.extend(samples[overlap:])
    total = int(duration * (rate or 22050))
    del track[total:]
    track.extend(array.array("h", bytes(2 * (total - len(track)))))
    with wave.open(out, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate or 22050)
        w.writeframes(track.tobytes())


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: make_demo_film.py CAPTIONS.json OUT.mpg")
    doc = json.load(open(sys.argv[1], encoding="utf-8"))
    out = sys.argv[2]
    captions = doc["captions"]
    names = {i: rb["name"] for i, rb in enumerate(doc.get("roleBase", []))}
    duration = max(c["end"] for c in captions) + 3.0

    with tempfile.TemporaryDirectory() as tmp:
        wavs = [os.path.join(tmp, f"line{i:03d}.wav") for i in range(len(captions))]
        with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 4) as pool:
            list(pool.map(speak, captions, wavs))
        track = os.path.join(tmp, "track.wav")
        mix_lines([(wav, c["start"]) for wav, c in zip(wavs, captions)], duration, track)

        # The scene: night sky, sea and a lighthouse, drawn once and looped; over it the
        # lamp blinks and the speaker's name is shown.
        scene = os.path.join(tmp, "scene.y4m")
        still = ",".join(["[0:v]drawbox=x=0:y=150:w=352:h=90:color=0x1b4965:t=fill",
                          "drawbox=x=0:y=150:w=352:h=3:color=0x62b6cb:t=fill",
                          "drawbox=x=262:y=70:w=26:h=80:color=0xf1faee:t=fill",
                          "drawbox=x=262:y=92:w=26:h=10:color=0xe63946:t=fill",
                          "drawbox=x=262:y=120:w=26:h=10:color=0xe63946:t=fill",
                          "drawbox=x=258:y=56:w=34:h=16:color=0x343a40:t=fill[v]"])
        subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                        "color=c=0x0b132b:s=352x240:r=30000/1001:d=1", "-filter_complex", still,
                        "-map", "[v]", "-frames:v", "1", scene], check=True)
        video = ["[0:v]drawbox=x=266:y=59:w=18:h=10:color=0xffd166:t=fill:enable='lt(mod(t\\,2)\\,1)'"]
        for c in captions:
            name = escape_drawtext(names.get(c["role"], ""))
            if not name:
                continue
            video.append(f"drawtext=fontfile={FONT}:text='{name}':x=24:y=24:fontsize=22:"
                         f"fontcolor=0xffd166:enable='between(t\\,{c['start']}\\,{c['end']})'")

        script = os.path.join(tmp, "filters.txt")
        with open(script, "w", encoding="utf-8") as f:
            f.write(",".join(video) + "[vout]")
        # One thread: the stream is small, and the disc maker runs its parts side by side.
        cmd = ["ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-filter_complex_threads", "1",
               "-stream_loop", "-1", "-r", "30000/1001", "-i", scene, "-i", track,
               "-filter_complex_script", script, "-map", "[vout]", "-map", "1:a",
               "-threads", "1", "-target", "ntsc-vcd", "-t", str(duration), out]
        subprocess.run(cmd, check=True)


if __name__ == "__main__":
    main()
