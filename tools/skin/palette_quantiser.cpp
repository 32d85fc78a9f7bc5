/*
 * Counts the distinct colours of all pictures together and gives each a palette slot. Up to 256
 * colours become the palette as they are; beyond that, boxes of colours are split until there are
 * 256, and the box means are then refined against the colours nearest to them. Every box is a
 * range of the one shared colour list, which Split sorts in place, so positions recorded while
 * counting no longer hold after it. The last steps measure the error and turn the pixels into
 * slots, and both need the final slots.
 */
#include "palette_quantiser.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdlib>
#include <unordered_map>

namespace tv {
namespace {

struct Colour {
  uint32_t rgb = 0;
  uint64_t count = 0;
  std::array<int, 3> c{};  // r, g, b
  int slot = 0;            // palette entry it maps to
};

std::array<int, 3> Channels(uint32_t rgb) {
  return {int((rgb >> 16) & 0xFF), int((rgb >> 8) & 0xFF), int(rgb & 0xFF)};
}

// Count, sums and sums of squares of the colours in [begin, end): enough for the mean
// and the squared error around it.
struct Moments {
  double n = 0;
  std::array<double, 3> s{}, q{};
  void Add(const Colour& e) {
    n += double(e.count);
    for (int k = 0; k < 3; ++k) {
      s[k] += double(e.count) * e.c[k];
      q[k] += double(e.count) * e.c[k] * e.c[k];
    }
  }
  // The sum of squared distances from the mean without a second pass: 10 and 20, once each, give
  // 500 - 30 * 30 / 2 = 50, which is 25 + 25.
  double Error(int k) const { return n > 0 ? q[k] - s[k] * s[k] / n : 0; }
  double Error() const { return Error(0) + Error(1) + Error(2); }
  // Divides by n, so it may only be called when at least one colour has been added. Adding 0.5
  // rounds to the nearest whole value.
  uint32_t Mean() const {
    uint32_t rgb = 0;
    for (int k = 0; k < 3; ++k) rgb = (rgb << 8) | uint32_t(std::clamp(int(s[k] / n + 0.5), 0, 255));
    return rgb;
  }
};

// A half-open range of the colour list; m must always describe exactly that range.
struct Box {
  size_t begin = 0, end = 0;
  Moments m;
};

Moments MomentsOf(const std::vector<Colour>& colours, size_t begin, size_t end) {
  Moments m;
  for (size_t i = begin; i < end; ++i) m.Add(colours[i]);
  return m;
}

// Splits the box along its channel of largest error, at the place that leaves the
// least error in the two halves. False when the box is one colour.
bool Split(std::vector<Colour>& colours, const Box& box, Box& left, Box& right) {
  if (box.end - box.begin < 2) return false;
  int axis = 0;
  for (int k = 1; k < 3; ++k)
    if (box.m.Error(k) > box.m.Error(axis)) axis = k;
  // Sorts inside this box only, so the ranges of the other boxes keep their colours.
  std::sort(colours.begin() + std::ptrdiff_t(box.begin), colours.begin() + std::ptrdiff_t(box.end),
            [axis](const Colour& a, const Colour& b) { return a.c[axis] < b.c[axis]; });
  Moments low;
  size_t cut = 0;
  double best = 0;
  // Stops before the last colour so that the right half is never empty.
  for (size_t i = box.begin; i + 1 < box.end; ++i) {
    low.Add(colours[i]);
    if (colours[i].c[axis] == colours[i + 1].c[axis]) continue;  // keep equal values together
    // The upper half is the whole box minus the lower half, which lets one pass try every cut.
    Moments high = box.m;
    high.n -= low.n;
    for (int k = 0; k < 3; ++k) {
      high.s[k] -= low.s[k];
      high.q[k] -= low.q[k];
    }
    const double e = low.Error() + high.Error();
    // Zero stands for no cut yet; a real cut is at least box.begin + 1 and so never zero.
    if (cut == 0 || e < best) {
      best = e;
      cut = i + 1;
    }
  }
  if (cut == 0) {  // one value on this axis: split anywhere
    cut = box.begin + (box.end - box.begin) / 2;
  }
  left = {box.begin, cut, MomentsOf(colours, box.begin, cut)};
  right = {cut, box.end, MomentsOf(colours, cut, box.end)};
  return true;
}

int Distance(const std::array<int, 3>& a, uint32_t rgb) {
  const auto b = Channels(rgb);
  int d = 0;
  for (int k = 0; k < 3; ++k) d += (a[k] - b[k]) * (a[k] - b[k]);
  return d;
}

// The palette must not be empty. On a tie the lower index wins, and the search ends early at an
// exact match.
int Nearest(const std::array<int, 3>& c, const std::vector<uint32_t>& palette) {
  int best = 0, bestDistance = Distance(c, palette[0]);
  for (size_t i = 1; i < palette.size() && bestDistance > 0; ++i) {
    const int d = Distance(c, palette[i]);
    if (d < bestDistance) {
      bestDistance = d;
      best = int(i);
    }
  }
  return best;
}

}  // namespace

QuantisedPictures QuantisePictures(const std::vector<const std::vector<uint32_t>*>& pictures) {
  QuantisedPictures out;
  std::unordered_map<uint32_t, size_t> where;
  std::vector<Colour> colours;
  for (const auto* picture : pictures) {
    for (uint32_t px : *picture) {
      const uint32_t rgb = px & 0xFFFFFFu;
      // The index offered is the place the colour will take if it is new; a known colour keeps its
      // old entry.
      auto [it, added] = where.emplace(rgb, colours.size());
      if (added) colours.push_back({rgb, 0, Channels(rgb), 0});
      ++colours[it->second].count;
    }
  }
  // With no pixels there is still one empty index list per picture, and the division for the mean
  // error is never reached.
  if (colours.empty()) {
    out.exact = true;
    out.indices.resize(pictures.size());
    return out;
  }

  if (colours.size() <= 256) {
    out.exact = true;
    for (size_t i = 0; i < colours.size(); ++i) {
      out.palette.push_back(colours[i].rgb);
      colours[i].slot = int(i);
    }
  } else {
    std::vector<Box> boxes{{0, colours.size(), MomentsOf(colours, 0, colours.size())}};
    // Splits the box with the largest total error, weighted by pixel count. It ends early if no
    // box has any error left.
    while (boxes.size() < 256) {
      size_t worst = 0;
      for (size_t i = 1; i < boxes.size(); ++i)
        if (boxes[i].m.Error() > boxes[worst].m.Error()) worst = i;
      Box left, right;
      if (boxes[worst].m.Error() <= 0 || !Split(colours, boxes[worst], left, right)) break;
      // The left half takes over the old place and the right half goes to the end, so each split
      // adds exactly one box.
      boxes[worst] = left;
      boxes.push_back(right);
    }
    for (const Box& b : boxes) out.palette.push_back(b.m.Mean());

    // A few rounds of moving each entry to the mean of the colours nearest to it.
    for (int round = 0; round < 6; ++round) {
      std::vector<Moments> groups(out.palette.size());
      for (Colour& e : colours) {
        e.slot = Nearest(e.c, out.palette);
        groups[size_t(e.slot)].Add(e);
      }
      // An entry that no colour chose keeps its value; Mean() would divide by zero for it.
      for (size_t i = 0; i < groups.size(); ++i)
        if (groups[i].n > 0) out.palette[i] = groups[i].Mean();
    }
    // The last round moved the entries after the slots were chosen, so the slots are chosen once
    // more.
    for (Colour& e : colours) e.slot = Nearest(e.c, out.palette);
  }

  double moved = 0, pixels = 0;
  for (const Colour& e : colours) {
    const auto p = Channels(out.palette[size_t(e.slot)]);
    int worst = 0;
    // A pixel's error is its worst channel: 12, 20, 25 shown as 10, 20, 30 counts as 5.
    for (int k = 0; k < 3; ++k) worst = std::max(worst, std::abs(p[k] - e.c[k]));
    out.maxError = std::max(out.maxError, worst);
    moved += double(worst) * double(e.count);
    pixels += double(e.count);
  }
  out.meanError = moved / pixels;

  // The splits reordered the colours; look them up afresh.
  std::unordered_map<uint32_t, uint8_t> slotOf;
  // Slots stay below 256 because the palette does, so the narrowing loses nothing.
  for (const Colour& e : colours) slotOf.emplace(e.rgb, uint8_t(e.slot));
  for (const auto* picture : pictures) {
    std::vector<uint8_t> idx;
    idx.reserve(picture->size());
    for (uint32_t px : *picture) idx.push_back(slotOf.at(px & 0xFFFFFFu));
    out.indices.push_back(std::move(idx));
  }
  return out;
}

}  // namespace tv
