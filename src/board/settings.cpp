/*
 * Builds the engine's settings in layers: the defaults of the structs, then a registry value where
 * one can be read, then an environment variable that is set and not empty. The later layer wins,
 * and a setting found in neither place keeps its default.
 */
#include "board/settings.h"

#include "platform/registry.h"

#include <cstdlib>

namespace tv::board {
namespace {

void ReadString(const tv::RegKey& key, const char* name, const char* env, std::string* out) {
  char buf[4096];
  // An empty registry string counts as unset, so it cannot blank a default path or voice name. A
  // key that did not open is passed over too, and the environment still applies.
  if (key.IsOpen() && key.QueryString(name, buf, sizeof buf) == tv::REG_ERROR_SUCCESS && buf[0])
    *out = buf;
  if (const char* e = std::getenv(env); e && *e) *out = e;
}

// The range is applied last and so binds either source: a Rate of 1000 becomes 450. Environment
// text that does not start with a number reads as 0, which for Rate gives 80.
void ReadInt(const tv::RegKey& key, const char* name, const char* env, int lo, int hi, int* out) {
  uint32_t v = 0;
  if (key.IsOpen() && key.QueryDword(name, &v) == tv::REG_ERROR_SUCCESS) *out = int(v);
  if (const char* e = std::getenv(env); e && *e) *out = std::atoi(e);
  if (*out < lo) *out = lo;
  if (*out > hi) *out = hi;
}

}  // namespace

SpeechSettings LoadSpeechSettings() {
  SpeechSettings s;
  tv::RegKey key;
  key.Open(tv::RegHive::CurrentUser, SPEECH_KEY);
  ReadString(key, "Audio Input", "TALVENOR_SPEECH_INPUT", &s.audio.input);
  ReadString(key, "Audio Output", "TALVENOR_SPEECH_OUTPUT", &s.audio.output);
  int realtime = 1;
  ReadInt(key, "File Realtime", "TALVENOR_SPEECH_REALTIME", 0, 1, &realtime);
  s.audio.realtime = realtime != 0;
  ReadString(key, "Voice", "TALVENOR_SPEECH_VOICE", &s.voice.name);
  ReadInt(key, "Rate", "TALVENOR_SPEECH_RATE", 80, 450, &s.voice.rate);
  ReadString(key, "Acoustic Model", "TALVENOR_SPEECH_MODEL", &s.scorer.modelDir);
  ReadString(key, "Dictionary", "TALVENOR_SPEECH_DICT", &s.scorer.dictionary);
  ReadString(key, "Phone Model", "TALVENOR_SPEECH_PHONE_LM", &s.scorer.phoneLm);
  ReadInt(key, "Early End", "TALVENOR_SPEECH_EARLY_END", 0, 5000, &s.earlyEndMs);
  ReadInt(key, "Listen Timeout", "TALVENOR_SPEECH_LISTEN_TIMEOUT", 0, 600000, &s.listenTimeoutMs);
  return s;
}

}  // namespace tv::board
