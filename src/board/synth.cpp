/*
 * Turns text into samples, and words into the recogniser's phones, through espeak-ng's single
 * global state. Each entry point that uses the library takes one mutex, initialises espeak-ng on
 * first need and sets its voice again, since the previous call may have left another. Samples
 * arrive through a callback that appends to a buffer belonging to the running call, and are
 * resampled to SAMPLE_RATE at the end. Phoneme names are translated by a longest-match table
 * lookup that needs neither the library nor the lock.
 */
#include "board/synth.h"

#include "board/audio_device.h"

#include <espeak-ng/speak_lib.h>

#include <cstring>
#include <map>
#include <mutex>
#include <sstream>

namespace tv::board {
namespace {

// Guards the globals below as well as the library. It is not recursive, so a function holding it
// must not call another that locks it.
std::mutex g_espeakMutex;
bool g_initDone = false;
int g_rate = 0;
std::vector<int16_t>* g_sink = nullptr;  // where the callback puts samples, under the mutex

// Does nothing when there are no samples, as in the call that marks the end of synthesis;
// returning 0 lets espeak-ng carry on.
int SynthCallback(short* wav, int numsamples, espeak_EVENT*) {
  if (wav && numsamples > 0 && g_sink) g_sink->insert(g_sink->end(), wav, wav + numsamples);
  return 0;
}

// The caller must hold g_espeakMutex. Initialisation is tried once per process: after a failure
// g_rate stays at or below 0, and later calls fail without trying again.
bool EnsureInit(std::string* error) {
  if (!g_initDone) {
    g_initDone = true;
    g_rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, 0);
    if (g_rate > 0) espeak_SetSynthCallback(SynthCallback);
  }
  if (g_rate <= 0) {
    if (error) *error = "espeak-ng could not be initialised (voice data missing?)";
    return false;
  }
  return true;
}

// Keeps printable text only; espeak-ng treats control bytes as commands.
std::string Sanitize(const std::string& utf8) {
  std::string out;
  out.reserve(utf8.size());
  // A space instead of nothing keeps "a\nb" two words. The unsigned type lets UTF-8 bytes from
  // 0x80 up pass unchanged; as negative chars they would fall below 0x20.
  for (unsigned char c : utf8) out.push_back(c < 0x20 || c == 0x7f ? ' ' : char(c));
  return out;
}

// Keys are case-sensitive ("s" is S, "S" is SH), and one key may give two phones ("aI@" gives AY
// ER).
const std::map<std::string, std::string>& PhoneTable() {
  static const std::map<std::string, std::string> table = {
      {"a", "AE"},        {"a#", "AH"},       {"A:", "AA"},    {"A@", "AA R"},  {"aa", "AE"},
      {"aI", "AY"},       {"aI@", "AY ER"},   {"aI3", "AY ER"}, {"aU", "AW"},   {"aU@", "AW ER"},
      {"@", "AH"},        {"@L", "AH L"},     {"@2", "AH"},    {"@5", "AH"},    {"3", "ER"},
      {"3:", "ER"},       {"e", "EH"},        {"e@", "EH R"},  {"eI", "EY"},    {"E", "EH"},
      {"i", "IY"},        {"i:", "IY"},       {"i@", "IY ER"}, {"i@3", "IY R"}, {"I", "IH"},
      {"I#", "IH"},       {"I2", "IH"},       {"0", "AA"},     {"02", "AA"},    {"O", "AO"},
      {"O:", "AO"},       {"O@", "AO R"},     {"o@", "AO R"},  {"oU", "OW"},    {"OI", "OY"},
      {"U", "UH"},        {"u:", "UW"},       {"U@", "UH R"},  {"V", "AH"},     {"p", "P"},
      {"b", "B"},         {"t", "T"},         {"d", "D"},      {"k", "K"},      {"g", "G"},
      {"f", "F"},         {"v", "V"},         {"s", "S"},      {"z", "Z"},      {"h", "HH"},
      {"m", "M"},         {"n", "N"},         {"l", "L"},      {"r", "R"},      {"w", "W"},
      {"j", "Y"},         {"T", "TH"},        {"D", "DH"},     {"S", "SH"},     {"Z", "ZH"},
      {"N", "NG"},        {"tS", "CH"},       {"dZ", "JH"},    {"t#", "T"},     {"d#", "D"},
      {"?", "T"},         {"n-", "N"},        {"l-", "L"},     {"r-", "R"},     {"x", "HH"},
      {"z#", "Z"},        {"s#", "S"},        {"w#", "W"},     {"W", "W"},      {"C", "HH"},
      {"m-", "M"},        {"@-", "AH"},       {"I@", "IH R"},  {"e#", "EH"},    {"oU#", "OW"},
  };
  return table;
}

}  // namespace

bool SynthAvailable(std::string* error) {
  std::lock_guard<std::mutex> lock(g_espeakMutex);
  return EnsureInit(error);
}

bool Synthesize(const std::string& utf8, const SynthVoice& voice, std::vector<int16_t>* out,
                std::string* error) {
  out->clear();
  std::lock_guard<std::mutex> lock(g_espeakMutex);
  if (!EnsureInit(error)) return false;
  if (espeak_SetVoiceByName(voice.name.c_str()) != EE_OK) {
    // Not a voice file name: take it as a language ("en-gb"), without the variant.
    std::string language = voice.name.substr(0, voice.name.find('+'));
    espeak_VOICE wanted{};
    wanted.languages = language.c_str();
    // A name such as "+f3" leaves no language and is refused here.
    if (language.empty() || espeak_SetVoiceByProperties(&wanted) != EE_OK) {
      if (error) *error = "unknown espeak-ng voice \"" + voice.name + "\"";
      return false;
    }
  }
  espeak_SetParameter(espeakRATE, voice.rate, 0);
  if (voice.pitch >= 0) espeak_SetParameter(espeakPITCH, voice.pitch, 0);
  std::string text = Sanitize(utf8);
  std::vector<int16_t> native;
  // The sink points at a local vector, so it must be cleared before this function returns, and
  // only after espeak_Synchronize has seen all output delivered.
  g_sink = &native;
  espeak_ERROR err = espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0,
                                  espeakCHARS_UTF8, nullptr, nullptr);
  espeak_Synchronize();
  g_sink = nullptr;
  // Puts back espeak-ng's default pitch, because a later voice with pitch -1 sets none and would
  // inherit this one. It comes before the error check so that a failed synthesis restores it too.
  if (voice.pitch >= 0) espeak_SetParameter(espeakPITCH, 50, 0);
  if (err != EE_OK) {
    if (error) *error = "espeak-ng could not synthesise the text";
    return false;
  }
  *out = Resample(native, g_rate, SAMPLE_RATE);
  return true;
}

std::string MapEspeakPhonemes(const std::string& espeak) {
  const auto& table = PhoneTable();
  std::string cleaned;
  for (char c : espeak) {
    if (c == '\'' || c == ',' || c == '%' || c == '=') continue;  // stress and syllable marks
    cleaned.push_back(c == '_' ? ' ' : c);
  }
  std::istringstream in(cleaned);
  std::string token, result;
  while (in >> token) {
    // Longest known prefix first, so "aI@" beats "aI" beats "a".
    size_t pos = 0;
    while (pos < token.size()) {
      size_t len = std::min<size_t>(4, token.size() - pos);
      // Tries 4 characters, then fewer: "h@l'oU", cleaned to "h@loU", matches "h", "@", "l" and
      // "oU" and gives "HH AH L OW". When nothing matches, len ends at 0.
      for (; len > 0; --len) {
        auto it = table.find(token.substr(pos, len));
        if (it != table.end()) {
          if (!result.empty()) result += ' ';
          result += it->second;
          break;
        }
      }
      pos += len ? len : 1;  // an unknown symbol is skipped
    }
  }
  return result;
}

std::string WordPhones(const std::string& word) {
  std::lock_guard<std::mutex> lock(g_espeakMutex);
  if (!EnsureInit(nullptr)) return {};
  if (espeak_SetVoiceByName("en-us") != EE_OK) return {};
  std::string text = Sanitize(word);
  const void* ptr = text.c_str();
  std::string phonemes;
  // ASCII names with '_' between phonemes.
  int mode = int('_') << 8;
  // Each call translates one clause and moves ptr on, setting it to null after the last one. The
  // space added between clauses keeps their neighbouring phonemes from being matched as one name.
  while (ptr) {
    const char* p = espeak_TextToPhonemes(&ptr, espeakCHARS_UTF8, mode);
    if (!p) break;
    if (!phonemes.empty()) phonemes += ' ';
    phonemes += p;
  }
  return MapEspeakPhonemes(phonemes);
}

}  // namespace tv::board
