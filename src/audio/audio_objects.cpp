/*
 * Makes both objects as function-local statics over one shared mixer system; that system is
 * completed first, so it is destroyed after both of them.
 */
#include "audio/audio_objects.h"

#include "audio/default_mixer.h"

namespace tv {

namespace {

IMixerSystem& MachineMixer() {
  static CDefaultMixerSystem system;
  return system;
}

}  // namespace

CMicrophoneMixer& TheMicrophoneMixer() {
  static CMicrophoneMixer mixer(MachineMixer());
  return mixer;
}

COutputVolume& TheOutputVolume() {
  static CDlLibraryLoader loader;
  static COutputVolume volume(MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, MachineMixer(), loader);
  return volume;
}

}  // namespace tv
