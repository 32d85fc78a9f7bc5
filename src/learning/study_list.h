#pragma once
// The study lists of the pronunciation and dictation screens: an ordered list of
// caption indexes with a current position, built from all captions, one character's
// lines, all captions in random order, the sentences due for review, or the film's
// practice sentences.

#include <cstdint>
#include <string>
#include <vector>

namespace tv {

class CCaptionData;

// The program-wide random sequence x <- x * 69069 + 1 (mod 2^32), seeded from the time
// at its first use.
uint32_t NextRandom();
// Tests fix the sequence's state (and so its next value).
void SeedRandom(uint32_t state);

// Draws every value of lowest ... highest once, in random order; starts again when
// all are drawn.
class CShuffleBag {
 public:
  CShuffleBag(int32_t lowest, int32_t highest);
  int32_t Draw();
  int32_t Count() const { return m_nCount; }

 private:
  int32_t m_nLowest;
  int32_t m_nHighest;
  int32_t m_nCount;
  int32_t m_nRemaining;
  std::vector<int32_t> m_values;
};

class CStudyList {
 public:
  enum Kinds : int32_t { KIND_ALL = 1, KIND_ROLE = 2, KIND_RANDOM = 3, KIND_REVIEW = 4, KIND_PRACTICE = 5 };
  static constexpr int32_t PRACTICE_LIMIT = 50;

  // False when model is null or has no captions.
  bool AttachModel(const CCaptionData* model);
  // kind 2 takes a role-play unit index as arg. False when not attached or the kind
  // cannot be built (unknown kind, role out of range, no practice sentences).
  bool Build(int32_t kind, int32_t arg);
  // The review list: the given captions in their order (those outside the film are
  // left out); may be empty. False when not attached.
  bool BuildReview(const std::vector<int32_t>& captions);
  // False when p >= Count; else Position = max(p, 0).
  bool SetPosition(int32_t p);
  // -1 when p < 0, -2 when p >= Count, else the caption index at p.
  int32_t CaptionAt(int32_t p) const;
  int32_t CurrentCaption() const { return CaptionAt(Position); }
  // English text of CaptionAt(p); empty when that is negative.
  std::string TextAt(int32_t p) const;
  std::string CurrentText() const { return TextAt(Position); }
  // Steps back; empty (and the position kept) at the first entry.
  std::string PreviousText();
  // Steps on, from the last entry back to the first.
  std::string NextText();

  int32_t Kind = 0;
  int32_t Position = -1;
  int32_t Count = 0;
  std::vector<int32_t> Items;

 private:
  const CCaptionData* m_pModel = nullptr;
};

}  // namespace tv
