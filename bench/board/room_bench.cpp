// Quality of the speech engine in a learner's room: the sentences of board_bench said by
// voices of three synthesisers (espeak-ng, flite, festival), then heard through white or
// pink noise, over a steady noise floor, faster or slower, or clipped. Each recording
// goes through the engine's own voice-activity detector and scorer frame by frame, as
// the capture and worker threads feed them, several recordings at once.
//   board_room_bench [--quick] [--threads N] [--only CONDITION,...] [--early-end MS]
// The phoneme table ("--only phonemes" for it alone) has words said with one sound
// changed as Korean speakers are known to change it (espeak-ng's phoneme input, and
// festival with the word's entry changed in its lexicon), and
// the same words said right, in a short carrier sentence (a consonant after the word:
// before a vowel a last consonant runs into it); it counts how often the
// changed sound is the one the scorer tells the learner of, and how often a word said
// right gets a sound told at all.
// flite and festival voices are used when the programs are installed
// (scripts/deps/speech-bench.txt); sox makes the tempo conditions.

#include "bench_film.h"
#include "board/audio_device.h"
#include "board/grammar.h"
#include "board/listening.h"
#include "board/scorer.h"
#include "board/settings.h"
#include "board/synth.h"
#include "board/vad.h"
#include "speech/vantrel_board.h"
#include "test_audio.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>
#include <unistd.h>

using namespace tv::board;

namespace {

constexpr int TRAILING_MS = 500;     // what the screens pass to ActivateStartSentence
constexpr double LEAD_S = 0.6;       // room before the learner speaks
constexpr double TAIL_S = 2.5;       // room after: the detector, not the file, must end it
// Record scales the speech to this level, and the white and pink noise levels are derived from it,
// so the SNR of a condition does not depend on how loud a synthesiser is.
constexpr double SPEECH_DB = -18.0;  // active speech level of every learner
// Standard deviation of the white room noise mixed into each recording, the clean ones included:
// 30 of 32768 is about -61 dBFS.
constexpr double QUIET_ROOM_STD = 30.0;

struct Voice {
  const char* family;
  const char* name;
};
// Items and dump lines name a voice by its index here. --quick keeps the even indices, which with
// this order are two voices of each family; inserting an entry changes that choice and the
// replaced words, which depend on the index too.
const Voice VOICES[] = {
    {"espeak-ng", "en-us"},   {"espeak-ng", "en-us+f3"},    {"espeak-ng", "en-gb"},
    {"espeak-ng", "en-us+m3"}, {"flite", "slt"},             {"flite", "awb"},
    {"flite", "rms"},          {"flite", "kal16"},           {"festival", "kal_diphone"},
    {"festival", "ked_diphone"}, {"festival", "cmu_us_slt_arctic_hts"},
};

enum class Noise { Quiet, White, Pink, Floor };
// One row of the table. The fields are independent of each other: Record applies the tempo first,
// then the level, then the gain, and mixes in the noise last.
struct Condition {
  const char* name;
  Noise noise = Noise::Quiet;
  double level = 0;    // SNR in dB for White/Pink, dBFS for Floor
  double tempo = 1.0;  // sox tempo factor
  double gainDb = 0;   // before clipping to 16 bits
};
// The phoneme table records with entry 0, so the clean room has to stay first.
const Condition CONDITIONS[] = {
    {"clean", Noise::Quiet, 0, 1.0, 0},
    {"white 20 dB", Noise::White, 20, 1.0, 0},
    {"pink 20 dB", Noise::Pink, 20, 1.0, 0},
    {"white 10 dB", Noise::White, 10, 1.0, 0},
    {"pink 10 dB", Noise::Pink, 10, 1.0, 0},
    {"floor -35 dBFS", Noise::Floor, -35, 1.0, 0},
    {"floor -30 dBFS", Noise::Floor, -30, 1.0, 0},
    {"floor -25 dBFS", Noise::Floor, -25, 1.0, 0},
    {"tempo 0.85", Noise::Quiet, 0, 0.85, 0},
    {"tempo 1.15", Noise::Quiet, 0, 1.15, 0},
    {"clipped +15 dB", Noise::Quiet, 0, 1.0, 15},
};

bool Have(const char* program) {
  std::string cmd = std::string("command -v ") + program + " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

// Returns an empty vector when nothing could be read, which callers treat as a voice that failed.
std::vector<int16_t> ReadWav(const std::string& path) {
  std::vector<int16_t> out;
  ReadAudioFile(path, &out, nullptr);
  return out;
}

// Clean speech of one voice, trimmed of the synthesiser's own leading and trailing quiet.
std::vector<int16_t> Say(const Voice& v, const std::string& text, const std::string& dir,
                         int serial) {
  std::vector<int16_t> speech;
  // The serial is the item's index, and one thread at a time works on an item, so parallel
  // synthesisers do not write over each other's files.
  std::string base = dir + "/s" + std::to_string(serial);
  if (!std::strcmp(v.family, "espeak-ng")) {
    SynthVoice voice;
    voice.name = v.name;
    Synthesize(text, voice, &speech, nullptr);
  } else {
    // The stream is a temporary, destroyed at the end of the statement; that closes the file
    // before the synthesiser opens it.
    std::ofstream(base + ".txt") << text << "\n";
    std::string cmd = !std::strcmp(v.family, "flite")
                          ? "flite -voice " + std::string(v.name) + " -f " + base + ".txt -o " +
                                base + ".wav"
                          : "text2wave -eval '(voice_" + std::string(v.name) + ")' " + base +
                                ".txt -o " + base + ".wav";
    // If the program fails, speech stays empty, and main counts the item as missing and leaves it
    // out of the rows.
    if (std::system((cmd + " >/dev/null 2>&1").c_str()) == 0) speech = ReadWav(base + ".wav");
    std::remove((base + ".txt").c_str());
    std::remove((base + ".wav").c_str());
  }
  // Samples below 100 count as quiet. Record takes the end of this vector as the end of the last
  // word, so quiet left here would shift the measured delays. For 0, 40, 500, -300, 20 the cut
  // keeps indices 2 and 3; input that is empty or quiet throughout brings a and b together and
  // gives an empty result.
  size_t a = 0, b = speech.size();
  while (a < b && std::abs(speech[a]) < 100) ++a;
  while (b > a && std::abs(speech[b - 1]) < 100) --b;
  return std::vector<int16_t>(speech.begin() + long(a), speech.begin() + long(b));
}

// Changes the speed without the pitch, which is what sox's tempo effect does; -s selects its
// settings for speech. A factor below 1 lengthens: 1.7 s at 0.85 becomes 2 s. An empty result
// means that sox failed.
std::vector<int16_t> Tempo(const std::vector<int16_t>& in, double factor,
                           const std::string& dir, int serial) {
  std::string a = dir + "/t" + std::to_string(serial) + "a.wav";
  std::string b = dir + "/t" + std::to_string(serial) + "b.wav";
  WriteWavFile(a, in, nullptr);
  std::string cmd = "sox " + a + " " + b + " tempo -s " + std::to_string(factor);
  std::vector<int16_t> out;
  if (std::system((cmd + " >/dev/null 2>&1").c_str()) == 0) out = ReadWav(b);
  std::remove(a.c_str());
  std::remove(b.c_str());
  return out;
}

// Gives noise with an RMS of 1, so that a caller sets the level by multiplying with the RMS it
// wants. The same n, kind and seed give the same samples.
std::vector<double> NoiseSamples(size_t n, bool pink, unsigned seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> white(0.0, 1.0);
  std::vector<double> out(n);
  // The filter's memory, carried from one sample to the next; it must not be reset inside the
  // loop.
  double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
  for (auto& x : out) {
    double w = white(rng);
    if (!pink) {
      x = w;
      continue;
    }
    // Paul Kellet's filter: -3 dB per octave over the speech band.
    b0 = 0.99886 * b0 + w * 0.0555179;
    b1 = 0.99332 * b1 + w * 0.0750759;
    b2 = 0.96900 * b2 + w * 0.1538520;
    b3 = 0.86650 * b3 + w * 0.3104856;
    b4 = 0.55000 * b4 + w * 0.5329522;
    b5 = -0.7616 * b5 - w * 0.0168980;
    x = b0 + b1 + b2 + b3 + b4 + b5 + b6 + w * 0.5362;
    // Set after x has been formed, so the sum above uses the value from the previous sample.
    b6 = w * 0.115926;
  }
  double sum = 0;
  for (double x : out) sum += x * x;
  // Scaled by the RMS this very sequence has rather than by a theoretical one, so the level holds
  // exactly over the recording's whole length, lead and tail included.
  double rms = std::sqrt(sum / double(std::max<size_t>(1, n)));
  for (auto& x : out) x /= rms;
  return out;
}

// A learner's recording: the room, the speech at SPEECH_DB, the room again.
struct Recording {
  std::vector<int16_t> samples;
  int lastSpeechFrame = 0;  // 10 ms frame of the last word's end
};

Recording Record(std::vector<int16_t> speech, const Condition& c, unsigned seed,
                 const std::string& dir, int serial) {
  Recording r;
  // The tempo comes first because it changes the length, from which the buffer size and the end of
  // the last word are worked out below.
  if (c.tempo != 1.0) speech = Tempo(speech, c.tempo, dir, serial);
  // Brings the active level to SPEECH_DB whatever the synthesiser's loudness: speech measured at
  // -24 dB needs 6 dB more, a gain of about 2.
  double gain = std::pow(10.0, (SPEECH_DB - tv::board::test::ActiveLevelDb(speech)) / 20.0);
  size_t lead = size_t(LEAD_S * SAMPLE_RATE), tail = size_t(TAIL_S * SAMPLE_RATE);
  size_t n = lead + speech.size() + tail;
  std::vector<double> mix(n, 0.0);
  for (size_t i = 0; i < speech.size(); ++i) mix[lead + i] = speech[i] * gain;
  double speechDb = SPEECH_DB;
  double noiseRms = 0;
  bool pink = c.noise != Noise::White;
  // An SNR becomes an absolute level below the speech: 10 dB under -18 dBFS is -28 dBFS, an RMS of
  // 32768 * 10^-1.4, about 1305. A floor is given in dBFS already, so -30 is about 1036 regardless
  // of the speech.
  if (c.noise == Noise::White || c.noise == Noise::Pink)
    noiseRms = 32768.0 * std::pow(10.0, (speechDb - c.level) / 20.0);
  else if (c.noise == Noise::Floor)
    noiseRms = 32768.0 * std::pow(10.0, c.level / 20.0);
  // The room and the added noise use different seeds; with the same one, white noise would repeat
  // the room's sequence at another level.
  std::vector<double> room = NoiseSamples(n, false, seed);
  std::vector<double> noise = noiseRms > 0 ? NoiseSamples(n, pink, seed + 7777) : std::vector<double>();
  // The gain acts on the speech alone and the room keeps its level. +15 dB is a factor of 5.62, so
  // a sample of 8000 becomes about 44990 and the clamp below cuts it to 32767, which is the
  // clipping this condition is about.
  double clip = std::pow(10.0, c.gainDb / 20.0);
  r.samples.resize(n);
  for (size_t i = 0; i < n; ++i) {
    double v = mix[i] * clip + room[i] * QUIET_ROOM_STD + (noise.empty() ? 0.0 : noise[i] * noiseRms);
    r.samples[i] = int16_t(std::clamp(std::lround(v), -32768l, 32767l));
  }
  // Relies on speech without trailing quiet. Two seconds after the 0.6 s lead give frame 260, and
  // Outcome's endDelayMs is counted from there.
  r.lastSpeechFrame = int((lead + speech.size()) / FRAME_SAMPLES);
  return r;
}

// What the engine makes of one recording listened to for one sentence: its first
// utterance, cut and recognised as the worker does (the detector, the early end once the
// sentence is complete, the scorer fed while it is spoken), and the frame where it ended.
struct Heard {
  // False when the recording gave no utterance; the score and levels then keep their defaults, and
  // endFrame stays -1 and must not be used as a time.
  bool any = false;
  bool cap = false;
  int endFrame = -1;
  UtteranceScore score;
  InputLevels levels;
  std::vector<double> frameDb;  // level of each 10 ms frame of the utterance (for the dump)
};

// Starts from the engine's own default. main may change it while reading the arguments, before
// threads start; after that it is only read.
int g_earlyEndMs = SpeechSettings().earlyEndMs;  // --early-end MS

// Builds a new CListening for each call, so no detector state passes from one recording to the
// next, while the costly scorer is reused by its thread. A single alternative is offered, so the
// score is always about this sentence, whatever was really said.
Heard Listen(CScorer& scorer, const std::string& sentence, const std::vector<int16_t>& samples) {
  ListeningConfig config;
  config.alternatives = {sentence};
  config.trailingMs = TRAILING_MS;
  config.earlyTrailingMs = g_earlyEndMs;
  CListening listening(scorer, config);
  // Feeding stops with the chunk that brings an event. The last chunk may be short: 1000 samples
  // go in as 480, 480 and 40.
  std::vector<ListeningEvent> events;
  // In the capture's 30 ms chunks; after the file the engine closes an utterance in
  // progress with silence.
  for (size_t p = 0; p < samples.size() && events.empty(); p += 480)
    listening.Feed(samples.data() + p, long(std::min<size_t>(480, samples.size() - p)), &events);
  if (events.empty()) listening.Finish(&events);
  Heard h;
  for (ListeningEvent& e : events) {
    if (e.kind != ListeningEvent::Utterance) continue;
    h.any = true;
    h.cap = e.capped;
    // endSample is one past the end, so the last frame is one less: with 160 samples to 10 ms,
    // 41600 / 160 - 1 = 259.
    h.endFrame = int(e.endSample / FRAME_SAMPLES) - 1;
    h.levels = e.levels;
    // Moved out, not copied, so e.score must not be read after this; the samples used below are a
    // separate member and still intact.
    h.score = std::move(e.score);
    for (size_t p = 0; p + FRAME_SAMPLES <= e.samples.size(); p += FRAME_SAMPLES)
      h.frameDb.push_back(LevelDb(e.samples.data() + p, FRAME_SAMPLES));
    // Later utterances are ignored: the figures describe the first one the detector cut.
    break;
  }
  return h;
}

// BOARD_BENCH_FRAMES=FILE: one line per utterance listened to, with what the scores are
// made of (both searches' paths, the levels per frame and of the utterance), to tune the
// scoring offline.
FILE* g_frames = nullptr;
std::mutex g_framesMutex;

void DumpHeard(const char* condition, size_t voice, unsigned caption, const char* kind, int replacedWord,
               const Heard& h) {
  // Without BOARD_BENCH_FRAMES the file is null and the call costs next to nothing, so the worker
  // threads can call it unconditionally.
  if (!g_frames) return;
  std::ostringstream o;
  o << "{\"cond\":\"" << condition << "\",\"voice\":" << voice << ",\"family\":\"" << VOICES[voice].family
    << "\",\"caption\":" << caption << ",\"kind\":\"" << kind << "\",\"replaced\":" << replacedWord
    << ",\"heard\":" << (h.any ? 1 : 0) << ",\"matched\":" << (h.score.matched ? 1 : 0)
    << ",\"measure\":" << h.score.measure << ",\"noise\":" << h.levels.noiseDb << ",\"speech\":"
    << h.levels.speechDb << ",\"snr\":" << h.levels.snrDb << ",\"ssnr\":" << h.score.levels.snrDb << ",\"snoise\":" << h.score.levels.noiseDb << ",\"words\":[";
  for (size_t w = 0; w < h.score.words.size(); ++w)
    o << (w ? "," : "") << "[\"" << h.score.words[w].word << "\"," << h.score.words[w].firstFrame << ","
      << h.score.words[w].lastFrame << "," << h.score.words[w].score << "]";
  auto path = [&](const std::vector<PathSegment>& p) {
    for (size_t i = 0; i < p.size(); ++i)
      o << (i ? "," : "") << "[\"" << p[i].name << "\"," << p[i].firstFrame << "," << p[i].lastFrame << ","
        << p[i].ascr << "]";
  };
  o << "],\"forced\":[";
  path(h.score.forcedPath);
  o << "],\"loop\":[";
  path(h.score.loopPath);
  o << "],\"db\":[";
  char buf[32];
  for (size_t i = 0; i < h.frameDb.size(); ++i) {
    std::snprintf(buf, sizeof buf, "%s%.1f", i ? "," : "", h.frameDb[i]);
    o << buf;
  }
  o << "]}\n";
  // The line is complete before the lock is taken, so threads wait for the write and not for the
  // formatting, and lines from different threads do not mix.
  std::lock_guard<std::mutex> lock(g_framesMutex);
  std::fputs(o.str().c_str(), g_frames);
}

// Results of one item in one condition. The defaults stand for a failure: an item that was not
// heard or not matched keeps 0 as its score, which fails the right rows and counts as rejected in
// the wrong ones.
struct Outcome {
  bool rightMatched = false;
  double right = 0;
  // The captions 7 and 16 places further on.
  double wrong[2] = {0, 0};
  bool heard = false, cap = false;
  double endDelayMs = 0;  // end of the utterance after the last word
  int quality = 0;
  double snr = 0;
  // The sentence with one word replaced, listened to for the sentence: whether it was
  // scored and whether the replaced word got the lowest bar.
  bool replacedMatched = false, replacedLowest = false;
  // Accented readings (espeak-ng voices): the right sentence's score and the same
  // recording listened to for two other captions.
  double accent[2] = {0, 0};
  // First index the accent, second the wrong caption, in the order of wrong.
  double accentWrong[2][2] = {{0, 0}, {0, 0}};
};

// The speech of one sentence by one voice. It is made once and reused in all conditions, so these
// compare the same utterances. One synthesis thread fills it, and the recognising threads read it
// after that pool has been joined.
struct Item {
  unsigned caption = 0;
  size_t voice = 0;
  std::vector<int16_t> speech;
  std::vector<int16_t> replaced;  // one word replaced
  size_t replacedWord = 0;
  std::vector<int16_t> accent[2];  // Korean-like, Spanish-like (espeak-ng voices only)
};

const char* const REPLACEMENTS[] = {"yellow", "window", "garden", "pencil", "monkey",
                                    "silver", "rabbit", "candle", "jacket", "tiger"};
const char* const ACCENTS[] = {"Korean-like", "Spanish-like"};

// Nearest rank by rounding the scaled index: four values at p = 0.5 give 0.5 * 3 + 0.5 = 2, the
// third smallest, and p = 1 gives the largest.
double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t i = size_t(std::clamp(p * double(v.size() - 1) + 0.5, 0.0, double(v.size() - 1)));
  return v[i];
}

const char* QualityName(int q) {
  switch (q) {
    case tv::INPUT_QUALITY_GOOD: return "good";
    case tv::INPUT_QUALITY_NOISY: return "noisy";
    case tv::INPUT_QUALITY_CLIPPED: return "clipped";
    case tv::INPUT_QUALITY_QUIET: return "quiet";
    default: return "unknown";
  }
}

// ---- the phoneme table

struct Change {
  // How the strings select a case: a filled from swaps that sound, an empty one drops the last
  // consonant, and an empty one with added set puts a vowel after it. festFrom and festTo follow
  // the same scheme in festival's phone names.
  const char* name;
  const char* from;    // espeak-ng phoneme to change ("" for the last consonant)
  const char* to;      // what is said instead ("" left out; for "added": the vowel)
  const char* phone;   // the sentence's sound that carries it (CMU; "" for the last)
  bool added;
  std::vector<std::string> words;
  // The same change in festival's lexicon (its phone names); "" for the last consonant.
  const char* festFrom = "";
  const char* festTo = "";
  // Further words that nothing was tuned on: their own table.
  std::vector<std::string> heldOut = {};
};

// The list is built on the first call, which C++ guards against several threads arriving at once,
// and is constant afterwards. PhonemeItem stores positions in it.
const std::vector<Change>& Changes() {
  static const std::vector<Change> changes = {
      {"l -> r", "l", "r", "L", false, {"light", "long", "play", "blue", "glass", "hello", "yellow", "lake"}, "l", "r", {"lamp", "late", "leg", "clock"}},
      {"r -> l", "r", "l", "R", false, {"right", "read", "rain", "green", "bread", "free", "river", "road"}, "r", "l", {"red", "run", "rock", "train"}},
      {"f -> p", "f", "p", "F", false, {"fish", "food", "five", "coffee", "friend", "face", "fall", "leaf"}, "f", "p", {"fast", "feel", "fun", "fine"}},
      {"v -> b", "v", "b", "V", false, {"very", "voice", "van", "love", "move", "seven", "visit", "vote"}, "v", "b", {"vest", "never", "give", "vine"}},
      {"th -> s", "T", "s", "TH", false, {"think", "thank", "three", "thin", "bath", "mouth", "both", "thing"}, "th", "s", {"thick", "path", "teeth", "north"}},
      {"dh -> d", "D", "d", "DH", false, {"this", "that", "mother", "they", "then", "father", "weather", "those"}, "dh", "d", {"there", "these", "other", "brother"}},
      {"z -> j", "z", "dZ", "Z", false, {"zoo", "zero", "lazy", "easy", "music", "rose", "dozen", "zone"}, "z", "jh", {"zip", "nose", "busy", "prize"}},
      {"last dropped", "", "", "", false, {"book", "cat", "dog", "bed", "stop", "milk", "desk", "hand"}, "", "", {"cup", "bag", "kid", "map"}},
      {"vowel added", "", "@", "", true, {"book", "cat", "dog", "bed", "stop", "milk", "desk", "hand"}, "", "", {"cup", "bag", "kid", "map"}},
  };
  return changes;
}

// Returns what the command prints, without newlines or spaces at the end and spaces at the start,
// or an empty string when it cannot be started. The exit status is not passed on.
std::string Run(const std::string& cmd) {
  std::string out;
  if (FILE* f = popen(cmd.c_str(), "r")) {
    char buf[512];
    while (std::fgets(buf, sizeof buf, f)) out += buf;
    pclose(f);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  while (!out.empty() && out.front() == ' ') out.erase(out.begin());
  return out;
}

// espeak-ng's phonemes of the word with the change made; "" when the word has no such
// sound.
std::string Changed(const std::string& phonemes, const Change& c) {
  std::string p = phonemes;
  if (*c.from) {
    // Only the first occurrence changes, as in the festival script: with f to p, "k'0fi" becomes
    // "k'0pi".
    size_t at = p.find(c.from);
    if (at == std::string::npos) return {};
    return p.replace(at, std::strlen(c.from), c.to);
  }
  // A word that ends in a vowel or a length mark has no last consonant to work on. Otherwise
  // "b'Uk" becomes "b'U" when the sound is dropped and "b'Uk@" when a vowel is added.
  if (p.empty() || std::strchr("aeiouAEIOU@0V3:", p.back())) return {};
  return c.added ? p + c.to : p.substr(0, p.size() - 1);
}

// One word said by one voice, either right or with its change. Words exist in both forms, so a
// sound told for the right form can be held against those told for the changed one. speech stays
// empty if the word could not be said, and the tables then leave the item out.
struct PhonemeItem {
  size_t change;
  std::string word;
  std::string voice;
  bool right;
  bool heldOut;
  std::vector<int16_t> speech;
  // outcome
  bool matched = false;
  int weak = -1;      // the sound told for the word, -1 none
  int target = -1;    // the changed sound's place in the word as aligned
  bool toldChange = false;  // the change told is the one made, on that sound
  bool carrierTold = false;  // a sound told in "i", "said" or "slowly", all said right
};

// festival says the word with the change made in its lexicon (so the sentence keeps
// festival's own rhythm and melody); false when the word has no such sound.
bool FestivalSays(const std::string& voice, const std::string& word, const Change& c, bool right,
                  const std::string& wav, const std::string& dir, int serial) {
  const std::string script = dir + "/f" + std::to_string(serial) + ".scm";
  // The Scheme expression that edits s, the word's syllables, each a list of phones and a stress.
  // A swap runs through the syllables, a dropped sound rebuilds the last syllable without its last
  // phone, and an added vowel becomes a new unstressed syllable "ax". The two cases at the word's
  // end do nothing if the last phone is a vowel.
  std::string change;
  // tv_flag tells the script that there is something to say. A right word sets it directly and
  // goes through the same lexicon entry and synthesis as a changed one, so the two differ in the
  // sound alone.
  if (right) change = "(set! tv_flag t)";
  else if (*c.festFrom)
    change = std::string("(set! s (mapcar (lambda (y) (list (tv_sub (car y) '") + c.festFrom + " '" + c.festTo +
             ") (cadr y))) s))";
  else if (c.added)
    change = "(if (not (member (car (last (car (car (last s))))) tv_vowels)) "
             "(begin (set! tv_flag t) (set! s (append s (list (list (list 'ax) 0))))))";
  else
    change = "(if (not (member (car (last (car (car (last s))))) tv_vowels)) "
             "(begin (set! tv_flag t) (set! s (append (reverse (cdr (reverse s))) "
             "(list (list (reverse (cdr (reverse (car (car (last s)))))) (car (cdr (car (last s))))))))))";
  // tv_sub swaps a phone only while tv_flag is nil and sets it on the first hit, so later
  // occurrences and later syllables stay as they are. The changed entry is added to the lexicon
  // and the sentence spoken only if the flag was set.
  std::ofstream(script) << "(voice_" << voice << ")\n"
                        << "(set! tv_flag nil)\n"
                        << "(set! tv_vowels '(aa ae ah ao aw ax axr ay eh er ey ih iy ow oy uh uw))\n"
                        << "(define (tv_sub phones from to)\n"
                           "  (cond ((null phones) nil)\n"
                           "        ((and (not tv_flag) (equal? (car phones) from)) (set! tv_flag t) (cons to (cdr phones)))\n"
                           "        (t (cons (car phones) (tv_sub (cdr phones) from to)))))\n"
                        << "(set! e (lex.lookup \"" << word << "\" nil))\n"
                        << "(set! s (car (cdr (cdr e))))\n"
                        << change << "\n"
                        << "(if tv_flag (begin (lex.add.entry (list \"" << word << "\" (car (cdr e)) s))\n"
                        << "  (utt.save.wave (utt.synth (Utterance Text \"i said " << word << " slowly\")) \"" << wav
                        << "\" 'riff)))\n";
  // The thread uses the same path for its next word, and the script writes no file when the sound
  // is not found. Without this removal the access test below would find the previous word's
  // recording and report success.
  std::remove(wav.c_str());
  const bool ok = std::system(("festival -b " + script + " >/dev/null 2>&1").c_str()) == 0 && access(wav.c_str(), R_OK) == 0;
  std::remove(script.c_str());
  return ok;
}

void PhonemeBench(unsigned threads, bool quick, const std::string& dir) {
  // Festival voices carry the prefix "festival:". The names here contain no colon, which is how
  // the tables tell the two groups apart.
  std::vector<std::string> voices = {"en-us", "en-us+f3", "en-us+m3", "en-gb"};
  if (Have("festival"))
    for (const char* v : {"festival:kal_diphone", "festival:ked_diphone", "festival:cmu_us_slt_arctic_hts"})
      voices.push_back(v);
  std::vector<PhonemeItem> items;
  for (size_t c = 0; c < Changes().size(); ++c)
    for (int held = 0; held < 2; ++held)
      for (const std::string& w : held ? Changes()[c].heldOut : Changes()[c].words)
        for (size_t v = 0; v < voices.size(); ++v) {
          if (quick && v % 2) continue;
          // With festival installed, a full run has 9 changes x 12 words x 7 voices x 2 forms =
          // 1512 items; --quick takes every second voice.
          for (int right = 0; right < 2; ++right) items.push_back({c, w, voices[v], right == 1, held == 1, {}});
        }
  // BOARD_BENCH_PHONEME_DUMP=FILE writes every word's evidence, one line each, to tune
  // the telling of sounds on.
  const char* dumpPath = std::getenv("BOARD_BENCH_PHONEME_DUMP");
  std::mutex dumpLock;
  std::FILE* dump = dumpPath && *dumpPath ? std::fopen(dumpPath, "w") : nullptr;
  if (dump)
    std::fprintf(dump,
                 "voice\tchange\tword\theld\tright\ttarget\tphone\tphones\tpos\tsaid\tadded\tmargin\taddedFrames\t"
                 "searched\tsearchedAdded\tframes\tloopOwn\tloopOther\twordFrames\twordScore\tsearchedElse\tsounds\tcarrier\n");
  // Looked up once per different word, before the threads start. The phonemes are those of en-us
  // for every espeak-ng voice, so en-gb says the en-us sounds too and the change meets the same
  // string.
  std::map<std::string, std::string> phonemes;
  for (const auto& it : items)
    if (!phonemes.count(it.word)) phonemes[it.word] = Run("espeak-ng -q -x -v en-us '" + it.word + "'");
  auto t0 = std::chrono::steady_clock::now();
  // Hands out each index once, so an item is written by the one thread that drew it, and a slow
  // word does not hold up the others.
  std::atomic<size_t> next{0};
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t)
    pool.emplace_back([&, t] {
      CScorer scorer;
      if (!scorer.Init(ScorerConfig(), {}, nullptr)) return;
      for (size_t k; (k = next++) < items.size();) {
        PhonemeItem& it = items[k];
        const Change& c = Changes()[it.change];
        // Named after the thread and not the item: the file is overwritten word by word, after
        // ReadWav has taken its samples into memory.
        const std::string wav = dir + "/p" + std::to_string(t) + ".wav";
        // rfind with position 0 tests for a prefix, and 9 is the length of "festival:".
        if (it.voice.rfind("festival:", 0) == 0) {
          if (!FestivalSays(it.voice.substr(9), it.word, c, it.right, wav, dir, int(t))) continue;
        } else {
          const std::string said = it.right ? phonemes[it.word] : Changed(phonemes[it.word], c);
          // The word lacks the sound; its speech stays empty and it does not count in the tables.
          if (said.empty()) continue;
          // Double brackets mark phoneme input. The carrier is written in phonemes as well and
          // matches the "i said ... slowly" that Listen expects below.
          const std::string cmd = "espeak-ng -v " + it.voice + " -w " + wav + " \"[[aI s'Ed " + said + " sl'oUli]]\"";
          if (std::system(cmd.c_str()) != 0) continue;
        }
        it.speech = ReadWav(wav);
        if (it.speech.empty()) continue;
        Recording rec = Record(it.speech, CONDITIONS[0], unsigned(k * 13 + 1), dir, int(k));
        Heard h = Listen(scorer, "i said " + it.word + " slowly", rec.samples);
        if (!h.any) continue;
        const UtteranceScore& s = h.score;
        // The carrier makes four words of the sentence, with the tested one at index 2. Any other
        // number would make the fixed indices below point at the wrong word, so it counts as not
        // scored.
        it.matched = s.matched && s.words.size() == 4;
        if (!it.matched) continue;
        const WordScore& w = s.words[2];
        it.weak = w.weakPhone;
        it.carrierTold = s.words[0].weakPhone >= 0 || s.words[1].weakPhone >= 0 || s.words[3].weakPhone >= 0;
        // Finds where the changed sound sits in the aligned word: the first phone with the
        // change's name, or the last phone if it has none. In HH AH L OW the target for L is 2. If
        // nothing fits, target stays -1 and toldChange cannot become true.
        for (size_t p = 0; p < w.phones.size(); ++p)
          if (*c.phone ? w.phones[p].phone == c.phone : p + 1 == w.phones.size()) {
            it.target = int(p);
            break;
          }
        if (it.weak >= 0 && it.weak == it.target) {
          // The change told must be the one made: a sound said as another, left out, or
          // followed by a vowel.
          const PhoneScore& ph = w.phones[size_t(it.weak)];
          it.toldChange = c.added ? !ph.added.empty() : *c.phone ? !ph.said.empty() && ph.said != ph.phone && ph.added.empty()
                                                                  : ph.said.empty();
        }
        if (dump) {
          // sounds lists phone, searched sound, searched addition, frames and the two loop counts,
          // joined by colons, with "-" for an empty string so that the fields keep their places.
          std::string phones, elsewhere, sounds;
          for (size_t p = 0; p < w.phones.size(); ++p) {
            const PhoneScore& ph = w.phones[p];
            phones += (p ? " " : "") + ph.phone;
            sounds += (p ? ";" : "") + ph.phone + ":" + (ph.searched.empty() ? "-" : ph.searched) + ":" +
                      (ph.searchedAdded.empty() ? "-" : ph.searchedAdded) + ":" + std::to_string(ph.lastFrame - ph.firstFrame + 1) +
                      ":" + std::to_string(ph.loopOwn) + ":" + std::to_string(ph.loopOther);
            // One x for each sound besides the target where the search found something different,
            // so the length of this column is a count.
            if (int(p) != it.target && (ph.searched != ph.phone || !ph.searchedAdded.empty())) elsewhere += "x";
          }
          // The carrier's words, said right: their evidence too, for tells that should not be.
          std::string carrier;
          // The tested word, index 2, is left out.
          for (size_t cw : {size_t(0), size_t(1), size_t(3)}) {
            const WordScore& x = s.words[cw];
            char head[96];
            std::snprintf(head, sizeof head, "%d,%s,%s,%.3f,%d,", x.change.pos, x.change.said.empty() ? "-" : x.change.said.c_str(),
                          x.change.added.empty() ? "-" : x.change.added.c_str(), x.change.margin, x.change.addedFrames);
            carrier += (carrier.empty() ? "" : "|") + std::string(head);
            for (size_t p = 0; p < x.phones.size(); ++p) {
              const PhoneScore& ph = x.phones[p];
              carrier += (p ? ";" : "") + ph.phone + ":" + (ph.searched.empty() ? "-" : ph.searched) + ":" +
                         (ph.searchedAdded.empty() ? "-" : ph.searchedAdded) + ":" +
                         std::to_string(ph.lastFrame - ph.firstFrame + 1) + ":" + std::to_string(ph.loopOwn) + ":" +
                         std::to_string(ph.loopOther);
            }
          }
          // Supplies empty fields when the word has no target. It is a named object because t
          // refers to it until the line has been written.
          const PhoneScore none;
          const PhoneScore& t = it.target >= 0 ? w.phones[size_t(it.target)] : none;
          std::lock_guard<std::mutex> lock(dumpLock);
          std::fprintf(dump, "%s\t%s\t%s\t%d\t%d\t%d\t%s\t%s\t%d\t%s\t%s\t%.3f\t%d\t%s\t%s\t%d\t%d\t%d\t%d\t%d\t%s\t%s\t%s\n",
                       it.voice.c_str(), c.name, it.word.c_str(), int(it.heldOut), int(it.right), it.target,
                       t.phone.c_str(), phones.c_str(), w.change.pos, w.change.said.empty() ? "-" : w.change.said.c_str(),
                       w.change.added.empty() ? "-" : w.change.added.c_str(), w.change.margin, w.change.addedFrames,
                       t.searched.empty() ? "-" : t.searched.c_str(), t.searchedAdded.empty() ? "-" : t.searchedAdded.c_str(),
                       t.lastFrame - t.firstFrame + 1, t.loopOwn, t.loopOther, w.lastFrame - w.firstFrame + 1, w.score,
                       elsewhere.empty() ? "-" : elsewhere.c_str(), sounds.c_str(), carrier.c_str());
        }
        if (std::getenv("BOARD_BENCH_DEBUG")) {
          std::string line;
          for (size_t k = 0; k < w.phones.size(); ++k) {
            const PhoneScore& ph = w.phones[k];
            // Marks the sound that carries the word's change, with its margin. A sound said as
            // another prints like F>P(12), one left out like K>-(12), and an added vowel follows a
            // plus sign.
            const bool changed = w.change.pos == int(k) && w.change.margin != 0;
            line += " " + ph.phone + (ph.said != ph.phone ? ">" + (ph.said.empty() ? std::string("-") : ph.said) : "") +
                    (ph.added.empty() ? "" : "+" + ph.added) + (changed ? "(" + std::to_string(int(w.change.margin)) + ")" : "");
          }
          std::printf("    %s %s %s %s: weak %d target %d score %d:%s\n", c.name, it.right ? "right" : "changed", it.voice.c_str(),
                      it.word.c_str(), it.weak, it.target, w.score, line.c_str());
        }
      }
    });
  // The items are complete and the dump may be closed once all threads have ended; the tables
  // below read them without a lock.
  for (auto& t : pool) t.join();
  if (dump) std::fclose(dump);
  std::printf("\nSounds: words said with one sound changed in \"i said ... slowly\" (espeak-ng phoneme input, %zu voices;\n"
              "festival with the change in its lexicon, %zu voices), and the same words said right.\n",
              size_t(std::count_if(voices.begin(), voices.end(), [](const std::string& v) { return v.find(':') == std::string::npos; })),
              size_t(std::count_if(voices.begin(), voices.end(), [](const std::string& v) { return v.find(':') != std::string::npos; })));
  // Prints one table over the items that keep accepts, one row per change and a total. The
  // percentages of told and other are taken of all changed words that could be said, so a word
  // without a score lowers them.
  auto table = [&](const char* title, auto&& keep) {
    std::printf("\n%s\n%-14s %6s %7s %9s %9s %7s %9s %9s\n", title, "change", "words", "scored", "told it", "other", "right",
                "right told", "carrier");
    int allN = 0, allTold = 0, allOther = 0, allRight = 0, allRightTold = 0, allCarrier = 0;
    auto pct = [](int v, int of) { return 100.0 * v / std::max(1, of); };
    for (size_t c = 0; c < Changes().size(); ++c) {
      int n = 0, scored = 0, told = 0, other = 0, right = 0, rightTold = 0, carrier = 0;
      for (const PhonemeItem& it : items) {
        if (it.change != c || it.speech.empty() || !keep(it)) continue;
        // Counted before the split into right and changed, since the carrier is said right in
        // both; its percentage is therefore taken of n + right.
        carrier += it.matched && it.carrierTold;
        if (it.right) {
          ++right;
          rightTold += it.matched && it.weak >= 0;
          continue;
        }
        ++n;
        scored += it.matched;
        told += it.matched && it.toldChange;
        // told and other exclude each other. Of 10 changed words with 9 scored, 7 told and 1
        // other, the remaining scored one had no sound told at all.
        other += it.matched && it.weak >= 0 && !it.toldChange;
      }
      allN += n;
      allTold += told;
      allOther += other;
      allRight += right;
      allRightTold += rightTold;
      allCarrier += carrier;
      std::printf("%-14s %6d %6.1f%% %8.1f%% %8.1f%% %7d %8.1f%% %8.1f%%\n", Changes()[c].name, n, pct(scored, n),
                  pct(told, n), pct(other, n), right, pct(rightTold, right), pct(carrier, n + right));
    }
    std::printf("%-14s %6d %7s %8.1f%% %8.1f%% %7d %8.1f%% %8.1f%%\n", "all", allN, "", pct(allTold, allN),
                pct(allOther, allN), allRight, pct(allRightTold, allRight), pct(allCarrier, allN + allRight));
  };
  const auto festival = [](const PhonemeItem& it) { return it.voice.find(':') != std::string::npos; };
  table("espeak-ng", [&](const PhonemeItem& it) { return !it.heldOut && !festival(it); });
  table("festival", [&](const PhonemeItem& it) { return !it.heldOut && festival(it); });
  table("all voices", [&](const PhonemeItem& it) { return !it.heldOut; });
  std::printf("\nHeld out: %zu further words per change, nothing tuned on them\n", Changes().front().heldOut.size());
  table("held out, espeak-ng", [&](const PhonemeItem& it) { return it.heldOut && !festival(it); });
  table("held out, festival", [&](const PhonemeItem& it) { return it.heldOut && festival(it); });
  table("held out, all voices", [&](const PhonemeItem& it) { return it.heldOut; });
  std::printf("\ntold it: the changed sound is the one told for its word, with the change made; other: another\n"
              "sound or another change was told instead; right told: words said right that got a sound told;\n"
              "carrier: recordings with a sound told in \"i\", \"said\" or \"slowly\" (all said right).\n"
              "Targets: told it >= 80 %%, right told <= 10 %%.  (%.0f s)\n",
              std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
}


// ---- accented readings: espeak-ng's own phonemes of the sentence, changed word by word
// as a Korean or a Spanish speaker would, said through its phoneme input. Every word
// stays recognisable: no change makes another English word of it on purpose.

bool IsVowelChar(char c) { return std::strchr("aeiouAEIOUV03@", c) != nullptr; }

// Works letter by letter on espeak-ng's notation for one word; stress marks and other characters
// pass through unchanged.
std::string KoreanWord(const std::string& in) {
  std::string out;
  for (size_t i = 0; i < in.size(); ++i) {
    const char c = in[i];
    if (c == 'f') out += 'p';
    else if (c == 'v') out += 'b';
    else if (c == 'T') out += 's';
    else if (c == 'D') out += 'd';
    else if (c == 'z') out += "dZ";
    else out += c;
  }
  // A vowel after a last stop of a longer word ("book" as "booku").
  std::string letters;
  for (char c : in)
    if (std::isalpha(static_cast<unsigned char>(c))) letters += c;
  // Counts letters alone, so stress marks and digits do not make a word longer: "b'Uk" has three
  // and stays, "bl'ak" has four and becomes "bl'ak@". The last sound is tested after the swaps, so
  // a final v, by now b, counts as a stop: "tw'Elv" becomes "tw'Elb@".
  if (letters.size() > 3 && !out.empty() && std::strchr("kgdbp", out.back())) out += "@";
  return out;
}

std::string SpanishWord(const std::string& in) {
  std::string out;
  for (size_t i = 0; i < in.size(); ++i) {
    const char c = in[i];
    const char before = i ? in[i - 1] : ' ';
    const char after = i + 1 < in.size() ? in[i + 1] : ' ';
    // Five vowels: the lax ones said tense, the schwa and the strut as a full vowel.
    if (c == 'I' && !std::strchr("aeO", before) && after != '@') out += "i";
    else if (c == 'U' && !std::strchr("ao", before) && after != '@') out += "u";
    else if (c == 'V') out += 'a';
    else if (c == 'z') out += 's';
    else if (c == 'v') out += 'b';
    else if (c == 'D') out += 'd';
    else if (c == 'T') out += 't';
    else out += c;
  }
  // "s" and a consonant at the start get a vowel before them ("espeak").
  size_t first = out.find_first_not_of("'\",%");
  // first skips leading stress marks. The next character must be a consonant letter: "st'0p"
  // becomes "Est'0p", but "s'It" stays, because a stress mark follows its s and that means a vowel
  // comes next.
  if (first != std::string::npos && out[first] == 's' && first + 1 < out.size() && !IsVowelChar(out[first + 1]) &&
      std::isalpha(static_cast<unsigned char>(out[first + 1])))
    out.insert(first, "E");
  return out;
}

// Accent 0 is the Korean-like one and any other the Spanish-like one, in the order of ACCENTS.
// Unlike in the phoneme table, the phonemes come from the same voice that says them.
std::vector<int16_t> SayAccented(const char* voice, const std::string& sentence, int accent, const std::string& dir,
                                 int serial) {
  const std::string phonemes = Run(std::string("espeak-ng -q -x -v ") + voice + " \"" + sentence + "\"");
  std::istringstream in(phonemes);
  std::string changed;
  for (std::string w; in >> w;) changed += (changed.empty() ? "" : " ") + (accent == 0 ? KoreanWord(w) : SpanishWord(w));
  // No phonemes means nothing to say; the empty result keeps this reading out of the accent
  // counts.
  if (changed.empty()) return {};
  const std::string wav = dir + "/a" + std::to_string(serial) + ".wav";
  const std::string cmd = std::string("espeak-ng -v ") + voice + " -w " + wav + " \"[[" + changed + "]]\"";
  std::vector<int16_t> speech;
  if (std::system(cmd.c_str()) == 0) speech = ReadWav(wav);
  std::remove(wav.c_str());
  // Trimmed by the same limit as in Say, so delays and levels are comparable with the plain
  // readings.
  size_t a = 0, b = speech.size();
  while (a < b && std::abs(speech[a]) < 100) ++a;
  while (b > a && std::abs(speech[b - 1]) < 100) --b;
  return std::vector<int16_t>(speech.begin() + long(a), speech.begin() + long(b));
}

}  // namespace

int main(int argc, char** argv) {
  bool quick = false;
  // hardware_concurrency may return 0 when the number is not known; the pools need at least one
  // thread.
  unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  std::string only;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--quick")) quick = true;
    else if (!std::strcmp(argv[i], "--threads") && i + 1 < argc) threads = unsigned(std::atoi(argv[++i]));
    else if (!std::strcmp(argv[i], "--only") && i + 1 < argc) only = argv[++i];
    else if (!std::strcmp(argv[i], "--early-end") && i + 1 < argc) g_earlyEndMs = std::atoi(argv[++i]);
  }
  // Opened before the first pool starts and closed after the last one has been joined, so the
  // workers can use the pointer without a lock.
  if (const char* path = std::getenv("BOARD_BENCH_FRAMES"); path && *path) g_frames = std::fopen(path, "w");
  std::string dir = "/tmp/board-room-bench-" + std::to_string(getpid());
  if (std::system(("mkdir -p " + dir).c_str()) != 0) return 1;
  // text2wave is the festival program that Say calls, so its presence decides about the festival
  // voices.
  bool flite = Have("flite"), festival = Have("text2wave"), sox = Have("sox");
  // The table runs alone for exactly this word. With other --only conditions it is left out, and
  // without --only it follows the room table.
  if (only == "phonemes") {
    PhonemeBench(threads, quick, dir);
    std::system(("rm -rf " + dir).c_str());
    return 0;
  }

  std::vector<std::string> sentences;
  for (const auto& line : FILM) sentences.push_back(NormalizeSentence(line));
  // sentences itself keeps its full length under --quick, because the wrong captions are drawn
  // from all of them: caption 9 is listened to as 16 and 25.
  size_t sentenceCount = quick ? 10 : sentences.size();
  std::vector<size_t> voices;
  for (size_t v = 0; v < std::size(VOICES); ++v) {
    const char* fam = VOICES[v].family;
    if ((!std::strcmp(fam, "flite") && !flite) || (!std::strcmp(fam, "festival") && !festival))
      continue;
    if (quick && v % 2) continue;
    voices.push_back(v);
  }

  // Clean speech, made once (the synthesisers in parallel).
  std::vector<Item> items;
  for (size_t i = 0; i < sentenceCount; ++i)
    for (size_t v : voices) {
      Item it;
      it.caption = unsigned(i);
      it.voice = v;
      items.push_back(std::move(it));
    }
  auto t0 = std::chrono::steady_clock::now();
  {
    std::atomic<size_t> next{0};
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t)
      pool.emplace_back([&] {
        for (size_t k; (k = next++) < items.size();) {
          Item& it = items[k];
          const std::string& sentence = sentences[it.caption];
          it.speech = Say(VOICES[it.voice], sentence, dir, int(k));
          std::istringstream in(sentence);
          std::vector<std::string> words;
          for (std::string w; in >> w;) words.push_back(w);
          // Spreads the replaced position over captions and voices. Caption 3 has five words, so
          // voice 2 replaces word 11 % 5 = 1 with entry 5: "where silver my red backpack".
          it.replacedWord = (it.caption * 3 + it.voice) % words.size();
          words[it.replacedWord] = REPLACEMENTS[(it.caption + it.voice) % std::size(REPLACEMENTS)];
          std::string text;
          for (const std::string& w : words) text += (text.empty() ? "" : " ") + w;
          // The serial can be used again because Say removes its files before it returns.
          it.replaced = Say(VOICES[it.voice], text, dir, int(k));
          if (!std::strcmp(VOICES[it.voice].family, "espeak-ng"))
            for (int a = 0; a < 2; ++a) it.accent[a] = SayAccented(VOICES[it.voice].name, sentence, a, dir, int(k));
        }
      });
    for (auto& t : pool) t.join();
  }
  // Items without speech are skipped in each condition and not counted as failures, so the heading
  // has to say that some voices are missing.
  size_t missing = size_t(std::count_if(items.begin(), items.end(), [](const Item& it) { return it.speech.empty(); }));

  std::printf("Speech engine in a room: %zu sentences x %zu voices (", sentenceCount, voices.size());
  std::map<std::string, int> families;
  for (size_t v : voices) families[VOICES[v].family]++;
  bool firstFamily = true;
  for (const auto& [fam, n] : families) {
    std::printf("%s%s %d", firstFamily ? "" : ", ", fam.c_str(), n);
    firstFamily = false;
  }
  std::printf("), speech at %.0f dBFS active level, trailing silence %d ms, early end %d ms%s\n",
              SPEECH_DB, TRAILING_MS, g_earlyEndMs, missing ? ", SOME VOICES FAILED" : "");
  std::printf("Right: the sentence against its own caption; wrong: the same recording listened to "
              "for two other captions.\n\n");
  std::printf("%-16s %7s %7s %7s %7s %6s %7s %7s %7s %7s %7s  %s\n", "condition", "scored", ">=3000", ">=4000",
              "wrong<", "AUC", "low", "end p50", "end max", "<=1 s", "cut", "input quality");
  std::vector<std::string> accentRows;

  for (const Condition& c : CONDITIONS) {
    // The option's text is searched for the condition's full name: "white 20 dB,tempo 0.85" runs
    // two rows, while "white" alone runs none.
    if (!only.empty() && only.find(c.name) == std::string::npos) continue;
    if (c.tempo != 1.0 && !sox) {
      std::printf("%-16s (sox is not installed)\n", c.name);
      continue;
    }
    auto c0 = std::chrono::steady_clock::now();
    // Accented readings in the rooms that change only the noise.
    const bool accents = c.noise != Noise::Floor && c.tempo == 1.0 && c.gainDb == 0;
    // Sized before the threads start. Each worker writes the entry of the index it drew and no
    // other, so this needs no lock.
    std::vector<Outcome> out(items.size());
    std::atomic<size_t> next{0};
    std::vector<std::thread> pool;
    std::mutex errorMutex;
    for (unsigned t = 0; t < threads; ++t)
      pool.emplace_back([&, t] {
        // Each thread has a scorer of its own and uses it for one recording after another.
        CScorer scorer;
        std::string error;
        if (!scorer.Init(ScorerConfig(), {}, &error)) {
          std::lock_guard<std::mutex> lock(errorMutex);
          std::fprintf(stderr, "scorer: %s\n", error.c_str());
          return;
        }
        (void)t;
        for (size_t k; (k = next++) < items.size();) {
          const Item& it = items[k];
          if (it.speech.empty()) continue;
          // The seed depends on the item and not on the condition, so a recording meets the same
          // noise sequence in each row, and rows differ by what the condition changes. The
          // replaced and accented readings use the next seeds.
          Recording rec = Record(it.speech, c, unsigned(k * 31 + 5), dir, int(k));
          Heard h = Listen(scorer, sentences[it.caption], rec.samples);
          DumpHeard(c.name, it.voice, it.caption, "right", -1, h);
          Outcome& o = out[k];
          o.heard = h.any;
          o.cap = h.cap;
          // Meaningless when nothing was heard, since endFrame is then -1; the summary puts a
          // value of its own in place of it.
          o.endDelayMs = (h.endFrame - rec.lastSpeechFrame) * 10.0;
          if (!h.any) continue;
          const UtteranceScore& s = h.score;
          o.rightMatched = s.matched;
          // Brings the measure to the scale of the raw thresholds: 3000 needs a measure of about
          // 42.9 and 4000 about 57.1. A no-match becomes 0 and so falls below both.
          o.right = s.matched ? s.measure * 70.0 : 0;
          o.quality = JudgeInput(h.levels);
          o.snr = h.levels.snrDb;
          // Not multiples of the 30 sentences, so the caption listened for is not the one that was
          // said.
          unsigned offs[2] = {7, 16};
          for (int w = 0; w < 2; ++w) {
            // The learner said this caption's sentence while the screen listened for another.
            Heard wh = Listen(scorer, sentences[(it.caption + offs[w]) % sentences.size()], rec.samples);
            DumpHeard(c.name, it.voice, it.caption, "wrong", -1, wh);
            const UtteranceScore& ws = wh.score;
            o.wrong[w] = ws.matched ? ws.measure * 70.0 : 0;
          }
          if (!it.replaced.empty()) {
            Recording rr = Record(it.replaced, c, unsigned(k * 31 + 6), dir, int(k));
            const Heard rh = Listen(scorer, sentences[it.caption], rr.samples);
            DumpHeard(c.name, it.voice, it.caption, "replaced", int(it.replacedWord), rh);
            const UtteranceScore& rs = rh.score;
            o.replacedMatched = rs.matched;
            // The index test also ensures that there is at least one word, so words[0] may be read
            // as the first candidate for the lowest.
            if (rs.matched && it.replacedWord < rs.words.size()) {
              size_t lowest = 0;
              for (size_t w = 1; w < rs.words.size(); ++w)
                if (rs.words[w].score < rs.words[lowest].score) lowest = w;
              // On a tie the earlier word counts as lowest, so a replaced word that merely equals
              // one before it does not count as found.
              o.replacedLowest = lowest == it.replacedWord;
            }
          }
          if (accents)
            for (int a = 0; a < 2; ++a) {
              // Empty for flite and festival, which have no accented reading here.
              if (it.accent[a].empty()) continue;
              Recording ar = Record(it.accent[a], c, unsigned(k * 31 + 7 + a), dir, int(k));
              const Heard ah = Listen(scorer, sentences[it.caption], ar.samples);
              DumpHeard(c.name, it.voice, it.caption, a == 0 ? "korean" : "spanish", -1, ah);
              const UtteranceScore& as = ah.score;
              o.accent[a] = as.matched ? as.measure * 70.0 : 0;
              for (int w = 0; w < 2; ++w) {
                const Heard wh = Listen(scorer, sentences[(it.caption + offs[w]) % sentences.size()], ar.samples);
                DumpHeard(c.name, it.voice, it.caption, a == 0 ? "korean-wrong" : "spanish-wrong", -1, wh);
                const UtteranceScore& ws = wh.score;
                o.accentWrong[a][w] = ws.matched ? ws.measure * 70.0 : 0;
              }
            }
        }
      });
    for (auto& t : pool) t.join();

    std::vector<double> right, wrong, ends;
    int scored = 0, pass = 0, pass4000 = 0, reject = 0, within = 0, cut = 0, n = 0, replacedN = 0, lowest = 0;
    int accentN[2] = {0, 0}, accentPass[2][3] = {{0, 0, 0}, {0, 0, 0}}, accentReject[2] = {0, 0};
    std::map<int, int> qualities;
    for (size_t k = 0; k < items.size(); ++k) {
      if (items[k].speech.empty()) continue;
      const Outcome& o = out[k];
      ++n;
      right.push_back(o.right);
      scored += o.rightMatched;
      pass += o.right >= 3000;
      pass4000 += o.right >= 4000;
      for (double w : o.wrong) {
        wrong.push_back(w);
        // A no-match was stored as 0 and so counts as rejected. An item has two wrong captions,
        // which is why the printed share divides by 2 * n.
        reject += w < 3000;
      }
      if (!items[k].replaced.empty()) {
        ++replacedN;
        lowest += o.replacedLowest;
      }
      for (int a = 0; a < 2; ++a) {
        if (items[k].accent[a].empty() || !accents) continue;
        ++accentN[a];
        // l = 0, 1, 2 stand for 3000, 4000 and 5000.
        for (int l = 0; l < 3; ++l) accentPass[a][l] += o.accent[a] >= 3000 + 1000 * l;
        for (double w : o.accentWrong[a]) accentReject[a] += w < 3000;
      }
      // An utterance that was not heard gets a value beyond any real delay. It sorts last and
      // pulls the median up instead of vanishing from it; if the largest value is such a one, the
      // row prints -1 as the maximum.
      double end = o.heard ? o.endDelayMs : 1e9;
      ends.push_back(end);
      // Ended by the detector itself and not by the length cap, not before the last word, and at
      // most one second after it.
      within += o.heard && !o.cap && end >= 0 && end <= 1000;
      cut += o.heard && end < 0;
      qualities[o.quality]++;
      if (std::getenv("BOARD_BENCH_DUMP"))
        std::fprintf(stderr, "%s\t%s\t%.1f\t%.0f\t%.0f\t%.0f\n", c.name, VOICES[items[k].voice].family,
                     o.snr, o.right, o.wrong[0], o.wrong[1]);
      if (std::getenv("BOARD_BENCH_DEBUG") && (!o.heard || o.cap || end < 0 || end > 1000))
        std::printf("    %s \"%s\": heard %d cap %d end %.0f ms\n", VOICES[items[k].voice].name,
                    sentences[items[k].caption].c_str(), o.heard, o.cap, end);
    }
    // Compares each right score with each wrong one, a tie counting half: 330 items make 330 x 660
    // = 217800 pairs. The divisor is kept at 1 or more for the case that no item could be said.
    double auc = 0;
    for (double r : right)
      for (double w : wrong) auc += r > w ? 1.0 : r == w ? 0.5 : 0.0;
    auc /= double(std::max<size_t>(1, right.size() * wrong.size()));
    auto pct = [&](int v, int of) { return 100.0 * v / std::max(1, of); };
    std::string q;
    for (const auto& [k, v] : qualities) q += std::string(q.empty() ? "" : ", ") + QualityName(k) + " " + std::to_string(v);
    std::printf("%-16s %6.1f%% %6.1f%% %6.1f%% %6.1f%% %6.3f %6.1f%% %5.0fms %5.0fms %6.1f%% %6.1f%%  %s  (%.0f s)\n",
                c.name, pct(scored, n), pct(pass, n), pct(pass4000, n), pct(reject, 2 * n), auc, pct(lowest, replacedN),
                Percentile(ends, 0.5), Percentile(ends, 1.0) > 1e8 ? -1.0 : Percentile(ends, 1.0),
                pct(within, n), pct(cut, n), q.c_str(),
                std::chrono::duration<double>(std::chrono::steady_clock::now() - c0).count());
    for (int a = 0; a < 2; ++a)
      if (accentN[a]) {
        char row[256];
        std::snprintf(row, sizeof row, "%-16s %-13s %5d %7.1f%% %7.1f%% %7.1f%% %7.1f%%", c.name, ACCENTS[a], accentN[a],
                      pct(accentPass[a][0], accentN[a]), pct(accentPass[a][1], accentN[a]),
                      pct(accentPass[a][2], accentN[a]), pct(accentReject[a], 2 * accentN[a]));
        // Kept back and printed after the room table, so the accent rows do not break up its
        // columns.
        accentRows.push_back(row);
      }
    // Shows a finished row at once even when the output goes to a file or a pipe, since a
    // condition can take long.
    std::fflush(stdout);

    // Per family, for the rows with targets.
    if (std::getenv("BOARD_BENCH_FAMILIES")) {
      // The same figures as the row above, worked out again from out for the items of one family;
      // no recording is listened to a second time.
      for (const auto& [fam, cnt] : families) {
        (void)cnt;
        std::vector<double> r, w;
        int sc = 0, ps = 0, rj = 0;
        for (size_t k = 0; k < items.size(); ++k) {
          if (items[k].speech.empty() || fam != VOICES[items[k].voice].family) continue;
          r.push_back(out[k].right);
          sc += out[k].rightMatched;
          ps += out[k].right >= 3000;
          for (double x : out[k].wrong) {
            w.push_back(x);
            rj += x < 3000;
          }
        }
        double a = 0;
        // Pairs are formed within the family, so its AUC does not depend on how another
        // synthesiser's scores are spread.
        for (double x : r)
          for (double y : w) a += x > y ? 1.0 : x == y ? 0.5 : 0.0;
        a /= double(std::max<size_t>(1, r.size() * w.size()));
        std::printf("  %-14s %6.1f%% %6.1f%% %6.1f%% %6.3f\n", fam.c_str(), pct(sc, int(r.size())),
                    pct(ps, int(r.size())), pct(rj, int(w.size())), a);
      }
    }
  }
  std::printf("\nscored: right sentences that got a score (not a no-match); >=3000: right ones passing "
              "study level 0; >=4000: level 1; wrong<: wrong ones below 3000;\nend: the end of the utterance after the "
              "end of the last word (the %d ms trailing silence, or 200 ms once the sentence is complete); <=1 s: share ended within "
              "1 s; cut: ended before the last word.\n",
              TRAILING_MS);
  std::printf("low: sentences with one word replaced whose replaced word got the lowest bar.\n");
  std::printf("Targets: at 20 dB SNR >=3000 >= 95 %% and wrong< >= 97 %%; at 10 dB scored >= 90 %%, wrong< >= 93 %% and "
              "AUC >= 0.90; low >= 90 %% clean and >= 80 %% at 10 dB; <=1 s in every floor; clean as before.\n");
  if (!accentRows.empty()) {
    std::printf("\nAccented: the right sentences said by the espeak-ng voices through their phoneme input with "
                "Korean-like changes\n(f->p, v->b, th->s, dh->d, z->j, a vowel after a longer word's last stop) or "
                "Spanish-like ones (five\nvowels, z->s, v->b, dh->d, th->t, e before s and a consonant); wrong: the "
                "same recording listened to for two\nother captions.\n\n");
    std::printf("%-16s %-13s %5s %8s %8s %8s %8s\n", "condition", "accent", "n", ">=3000", ">=4000", ">=5000", "wrong<");
    for (const std::string& row : accentRows) std::printf("%s\n", row.c_str());
    std::printf("Targets: Korean-like >=4000 >= 80 %% with wrong< as for the voices' own speech.\n");
  }
  if (only.empty()) PhonemeBench(threads, quick, dir);
  std::printf("Total %.0f s\n", std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  std::system(("rm -rf " + dir).c_str());
  if (g_frames) std::fclose(g_frames);
  return 0;
}
