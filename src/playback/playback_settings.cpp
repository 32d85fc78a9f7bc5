/*
 * Looks up each setting as text, matches it against the known words and leaves the enum default
 * where none matches.
 */
#include "playback/playback_settings.h"

#include "platform/registry.h"

#include <cstdlib>
#include <optional>

namespace {

bool SameText(const std::string& a, const char* b) { return tv::NamesEqual(a, b); }

std::optional<std::string> ReadSetting(const char* env, const char* value) {
  // An empty variable counts as unset and lets the registry answer. A non-empty one wins even if
  // its text is unknown: a renderer of "foo" gives Auto whatever the registry holds.
  if (const char* e = std::getenv(env); e && *e) return std::string(e);
  tv::RegKey key;
  if (key.Open(tv::RegHive::CurrentUser, PLAYBACK_KEY) != tv::REG_ERROR_SUCCESS) return std::nullopt;
  char buffer[64];
  if (key.QueryString(value, buffer, sizeof buffer) != tv::REG_ERROR_SUCCESS) return std::nullopt;
  return std::string(buffer);
}

}  // namespace

PlaybackSettings PlaybackSettings::Load() {
  PlaybackSettings s;
  if (auto audio = ReadSetting(PLAYBACK_AUDIO_ENV, PLAYBACK_AUDIO_VALUE)) {
    if (SameText(*audio, "null")) s.audio = AudioOutput::Null;
  }
  if (auto renderer = ReadSetting(PLAYBACK_RENDERER_ENV, PLAYBACK_RENDERER_VALUE)) {
    if (SameText(*renderer, "software")) s.renderer = RendererChoice::Software;
    if (SameText(*renderer, "opengl")) s.renderer = RendererChoice::OpenGl;
  }
  return s;
}

std::string MpvAudioOutput(AudioOutput audio) {
  // mpv tries the drivers from left to right, so null has to come last.
  return audio == AudioOutput::Null ? "null" : "pipewire,pulse,alsa,null";
}
