#pragma once
// Settings of the film player, read from the registry (HKEY_CURRENT_USER
// "Software\Vantrel\Talvenor_Ani\Playback"), each overridable by an environment
// variable for tests and the demo. See docs/playback.md.

#include <string>

constexpr const char* PLAYBACK_KEY = "Software\\Vantrel\\Talvenor_Ani\\Playback";
constexpr const char* PLAYBACK_AUDIO_VALUE = "Audio Output";     // "auto" or "null"
constexpr const char* PLAYBACK_AUDIO_ENV = "TALVENOR_AUDIO_OUTPUT";
constexpr const char* PLAYBACK_RENDERER_VALUE = "Renderer";  // "auto", "software" or "opengl"
constexpr const char* PLAYBACK_RENDERER_ENV = "TALVENOR_RENDERER";

enum class AudioOutput { Auto, Null };
// Auto: OpenGL when the platform gives a usable context drawn by graphics hardware,
// else software (a GL rasteriser running on the processor costs many times more than
// scaling software frames). OpenGl: any usable context, the processor's too.
enum class RendererChoice { Auto, Software, OpenGl };

struct PlaybackSettings {
  AudioOutput audio = AudioOutput::Auto;
  RendererChoice renderer = RendererChoice::Auto;

  // Environment first, then the registry, then the defaults above. Unknown texts
  // count as the default.
  static PlaybackSettings Load();
};

// mpv's audio output list for a setting: the sound server or ALSA when one answers,
// and the null output (silent, but keeping time) when none does.
std::string MpvAudioOutput(AudioOutput audio);
