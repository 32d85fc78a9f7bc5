#pragma once
// The two process-wide audio objects. Each is made on first use (the output volume
// when the main window first asks for it), on the machine's mixer, and lives until
// the process ends.

#include "audio/microphone_mixer.h"
#include "audio/output_volume.h"

namespace tv {

CMicrophoneMixer& TheMicrophoneMixer();
// Built on the speakers destination.
COutputVolume& TheOutputVolume();

}  // namespace tv
