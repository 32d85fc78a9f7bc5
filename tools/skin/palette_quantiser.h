#pragma once
// Finds one colour table of at most 256 entries for a set of pictures that are painted
// together (a screen's normal, mouse-over and pressed looks: a button's face is cut from
// one and shown on another, so all three must map a colour the same way). Pictures of
// at most 256 colours keep every pixel; others are reduced by splitting the colour space
// where the squared error is largest and then refining the table, and the result says
// how far any pixel moved, so the caller can keep 24 bits where that is too far.

#include <cstdint>
#include <vector>

namespace tv {

struct QuantisedPictures {
  std::vector<uint32_t> palette;             // 0x00RRGGBB, at most 256
  std::vector<std::vector<uint8_t>> indices;  // one per picture, same order and size
  int maxError = 0;                           // largest change of any channel of any pixel
  double meanError = 0;                       // that change averaged over every pixel
  bool exact = false;                         // every pixel kept
};

// Pictures are 0x00RRGGBB (the top byte is ignored), any sizes.
QuantisedPictures QuantisePictures(const std::vector<const std::vector<uint32_t>*>& pictures);

}  // namespace tv
