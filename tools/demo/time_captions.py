#!/usr/bin/env python3
"""time_captions.py CAPTIONS.json [--start SECONDS] [--gap SECONDS]

Sets the start and end of every caption of a demo caption description so that the
line, spoken as make_demo_film.py speaks it, fits inside its caption: captions follow
each other from --start (2.0) with --gap (0.8) seconds between them. Rewrites the file.
Run it after changing the English lines; the other fields are kept as they are.
"""
import argparse
import array
import json
import os
import sys
import tempfile
import wave

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_demo_film  # noqa: E402


def spoken_length(caption, wav):
    """Seconds from the start of the line to its last audible sample."""
    make_demo_film.speak(caption, wav)
    with wave.open(wav) as w:
        samples = array.array("h", w.readframes(w.getnframes()))
        rate = w.getframerate()
    last = next((i for i in range(len(samples) - 1, -1, -1) if abs(samples[i]) > 500), 0)
    return (last + 1) / rate


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("captions")
    ap.add_argument("--start", type=float, default=2.0)
    ap.add_argument("--gap", type=float, default=0.8)
    args = ap.parse_args()
    with open(args.captions, encoding="utf-8") as f:
        doc = json.load(f)

    t = args.start
    with tempfile.TemporaryDirectory() as tmp:
        wav = os.path.join(tmp, "line.wav")
        for c in doc["captions"]:
            words = max(1, len(c["texts"][0].split()))
            span = max(1.2, 0.25 * words + 0.3)
            # A longer caption slows the voice down, which lengthens the line a little;
            # once the rate reaches its floor the length stays, so this settles.
            for _ in range(40):
                c["start"], c["end"] = round(t, 2), round(t + span, 2)
                length = spoken_length(c, wav)
                if length <= c["end"] - c["start"]:
                    break
                span = length + 0.05
            else:
                sys.exit(f"time_captions: no caption time fits {c['texts'][0]!r}")
            t = c["end"] + args.gap

    with open(args.captions, "w", encoding="utf-8") as f:
        json.dump(doc, f, indent=1, ensure_ascii=False)
        f.write("\n")
    print(f"{args.captions}: {len(doc['captions'])} captions, last ends at {doc['captions'][-1]['end']:.2f} s")


if __name__ == "__main__":
    main()
