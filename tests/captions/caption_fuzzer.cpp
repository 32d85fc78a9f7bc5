// Caption files come from discs and authors: any bytes must read without a crash, a
// read outside a buffer or a leak, and the model's answers must stay consistent.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "captions/caption_data.h"
#include "captions/caption_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  tv::ProcessCaptionReaderCarry() = {};
  tv::MemoryByteSource source(bytes);
  tv::CCaptionData model;
  model.LoadFromSource(source);

  const int32_t count = model.GetCaptionCount();
  const int32_t roles = model.GetRoleBaseCount();
  for (int32_t i = 0; i < count; ++i) {
    int32_t role = model.GetCaptionRole(i);
    if (role < -1 || role >= roles) {
      // A role-play unit may name any number; only the name look-up must hold.
      if (!model.GetCaptionRoleName(i).empty()) std::abort();
    }
    (void)model.GetCaptionText(i, 0);
    (void)model.GetCaptionText(i, 1);
  }
  for (int32_t i = 1; i < model.GetRolePlayCount(); ++i)
    if (model.GetRolePlay(i - 1).Captions.size() < model.GetRolePlay(i).Captions.size())
      std::abort();

  // FindCaptionAt must agree with the plain walk from caption 0.
  auto walk = [&](double t) {
    if (count == 0) return 0;
    int32_t k = 0;
    while (k < count && model.GetCaption(k).Start <= t) ++k;
    return k == count ? 0 : k - 1;
  };
  for (int32_t i = 0; i < count && i < 64; ++i) {
    double s = model.GetCaption(i).Start;
    for (double t : {s, std::nextafter(s, -INFINITY), std::nextafter(s, INFINITY)})
      if (model.FindCaptionAt(t) != walk(t)) std::abort();
  }
  return 0;
}
