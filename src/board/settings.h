#pragma once
// The engine's settings: registry values under HKCU
// "Software\\Vantrel\\Talvenor_Ani\\Speech", each overridable by an environment
// variable (tests, the demo). Listed in docs/speech.md.

#include "board/audio_device.h"
#include "board/scorer.h"
#include "board/synth.h"

namespace tv::board {

constexpr const char* SPEECH_KEY = "Software\\Vantrel\\Talvenor_Ani\\Speech";

struct SpeechSettings {
  AudioConfig audio;
  SynthVoice voice;
  ScorerConfig scorer;
  int listenTimeoutMs = 15000;  // no speech for this long: no match (0: wait forever)
  int maxUtteranceMs = 15000;
  // Quiet that ends an utterance once the sentence or phrase is complete (0: only the
  // caller's trailing silence ends it).
  int earlyEndMs = 200;
};

SpeechSettings LoadSpeechSettings();

}  // namespace tv::board
