/*
 * Turns a line of text into a repeatable microphone-like recording and holds the script the
 * benchmarks read from. Learner synthesises the text, pads it with room before and after, and lays
 * seeded noise over the whole length. FILM's order is part of the contract: board_bench and the
 * other users number captions by position in it.
 */
#pragma once
// The caption sentences of a demo film that the benchmarks have their learners say, and
// the learner: a synthesised voice in a quiet room.

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "board/audio_device.h"
#include "board/synth.h"

// 0.4 s of a quiet room (not digital silence), the talk, 0.8 s of room.
inline std::vector<int16_t> Learner(const std::string& text, const char* voice, int rate, unsigned seed) {
  tv::board::SynthVoice v;
  v.name = voice;
  v.rate = rate;
  std::vector<int16_t> speech;
  tv::board::Synthesize(text, v, &speech, nullptr);
  std::vector<int16_t> out(size_t(0.4 * tv::board::SAMPLE_RATE), 0);
  out.insert(out.end(), speech.begin(), speech.end());
  out.resize(out.size() + size_t(0.8 * tv::board::SAMPLE_RATE), 0);
  std::mt19937 rng(seed);
  std::normal_distribution<double> noise(0.0, 30.0);
  // Noise goes over the speech as well as the pauses. The sum is clamped while it is still a
  // double, since converting an out-of-range value to int16_t is undefined: 32760 + 20 becomes
  // 32767.
  for (auto& s : out) s = int16_t(std::clamp(s + noise(rng), -32768.0, 32767.0));
  return out;
}

// Wrong-caption trials pair sentence i with i + 7 and i + 16 modulo the count, so the length
// matters: with 8 lines, i + 16 would be i itself.
inline const std::vector<std::string> FILM = {
    "Good morning Leo, did you sleep well?",
    "I had a strange dream about the sea.",
    "Come and eat your breakfast before it gets cold.",
    "Where is my red backpack?",
    "It is under the table next to the door.",
    "We have to hurry or we will miss the bus.",
    "Look at that little bird on the fence.",
    "Can I take it home with me?",
    "No, it belongs to the forest.",
    "The teacher wants to see you after class.",
    "Did I do something wrong?",
    "You were very brave yesterday.",
    "Let's go to the beach this weekend.",
    "I can't find my grandmother's old key.",
    "Maybe the cat took it again.",
    "Please close the window, it is raining.",
    "My brother plays the piano every night.",
    "How many stars can you count?",
    "Twenty seven, and one more over there.",
    "Don't be afraid of the dark.",
    "The old lighthouse is closed today.",
    "We found a map inside the bottle.",
    "Follow the river until you see the bridge.",
    "Quick, hide behind the big rock!",
    "Thank you for helping me, my friend.",
    "I will never forget this summer.",
    "The captain is waiting on the ship.",
    "Why is the sky so orange tonight?",
    "Put on your coat, it is cold outside.",
    "Goodbye Leo, see you tomorrow.",
};
