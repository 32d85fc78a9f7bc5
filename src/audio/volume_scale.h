#pragma once
// Exact scaling between a backend's volume range and the mixer's 0..65535. Rounds to
// the nearest step, so a value written and read back on a range of at least 65536
// steps comes back unchanged, and a backend step read and written back stays that
// step on a range of at most 65536 steps.

#include <cstdint>

namespace tv {

constexpr uint32_t MIXER_VOLUME_MAX = 65535;

// backend value in [minimum, maximum] -> 0..65535 (clamped into the range first).
inline uint32_t ScaleToMixer(int64_t value, int64_t minimum, int64_t maximum) {
  if (maximum <= minimum) return 0;
  if (value <= minimum) return 0;
  if (value >= maximum) return MIXER_VOLUME_MAX;
  const uint64_t range = uint64_t(maximum - minimum);
  return uint32_t((uint64_t(value - minimum) * MIXER_VOLUME_MAX + range / 2) / range);
}

// 0..65535 -> backend value in [minimum, maximum].
inline int64_t ScaleFromMixer(uint32_t value, int64_t minimum, int64_t maximum) {
  if (maximum <= minimum) return minimum;
  if (value >= MIXER_VOLUME_MAX) return maximum;
  const uint64_t range = uint64_t(maximum - minimum);
  return minimum + int64_t((uint64_t(value) * range + MIXER_VOLUME_MAX / 2) / MIXER_VOLUME_MAX);
}

}  // namespace tv
