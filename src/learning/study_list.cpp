#include "learning/study_list.h"

#include <algorithm>
#include <ctime>
#include <utility>

#include "captions/caption_data.h"

namespace tv {

namespace {

// One sequence for the whole program; only the window's thread draws from it.
uint32_t g_nRandomState = 0;
bool g_bRandomSeeded = false;

}  // namespace

uint32_t NextRandom() {
  if (!g_bRandomSeeded) {
    g_nRandomState = static_cast<uint32_t>(std::time(nullptr));
    g_bRandomSeeded = true;
  }
  g_nRandomState = g_nRandomState * 69069u + 1u;
  return g_nRandomState;
}

void SeedRandom(uint32_t state) {
  g_nRandomState = state;
  g_bRandomSeeded = true;
}

// ---- CShuffleBag ------------------------------------------------------------------------

CShuffleBag::CShuffleBag(int32_t lowest, int32_t highest)
    : m_nLowest(lowest), m_nHighest(highest), m_nCount(0), m_nRemaining(0) {
  if (highest >= lowest) {
    m_nCount = static_cast<int32_t>(int64_t(highest) - int64_t(lowest) + 1);
    m_values.reserve(size_t(m_nCount));
    for (int64_t v = lowest; v <= highest; ++v) m_values.push_back(static_cast<int32_t>(v));
  }
  m_nRemaining = m_nCount;
}

int32_t CShuffleBag::Draw() {
  // An empty range has nothing to draw (and nothing to divide by).
  if (m_nCount < 1) return m_nLowest;
  if (m_nRemaining < 1) m_nRemaining = m_nCount;
  // The generator's value counts as a signed number: one with its top bit set gives a
  // negative remainder, which is brought up into range.
  const int32_t x = static_cast<int32_t>(NextRandom());
  int32_t i = x % m_nRemaining;
  while (i < 0) i += m_nRemaining;
  const int32_t value = m_values[size_t(i)];
  std::swap(m_values[size_t(i)], m_values[size_t(m_nRemaining - 1)]);
  --m_nRemaining;
  return value;
}

// ---- CStudyList -------------------------------------------------------------------------

bool CStudyList::AttachModel(const CCaptionData* model) {
  if (model == nullptr || model->GetCaptionCount() < 1) return false;
  m_pModel = model;
  // Room for every caption, and for the practice list too: a file may name more
  // practice sentences than it has captions.
  const int32_t practice = std::min(model->GetPracticeCount(), PRACTICE_LIMIT);
  Items.assign(size_t(std::max(model->GetCaptionCount(), practice)), 0);
  // The old entries belong to the film before; none of them may outlive the new array.
  Count = 0;
  Position = -1;
  return true;
}

bool CStudyList::Build(int32_t kind, int32_t arg) {
  if (m_pModel == nullptr) return false;
  const CCaptionData& model = *m_pModel;
  const int32_t captions = model.GetCaptionCount();
  // The model may have been loaded anew since it was attached; never write past Items.
  if (Items.size() < size_t(captions)) Items.resize(size_t(captions), 0);
  std::fill_n(Items.begin(), captions, 0);
  Count = 0;

  switch (kind) {
    case KIND_ALL:
      for (int32_t i = 0; i < captions; ++i) Items[size_t(i)] = i;
      Count = captions;
      break;
    case KIND_ROLE: {
      if (arg < 0 || arg >= model.GetRolePlayCount()) return false;
      const int32_t role = model.GetRolePlayRole(arg);
      for (int32_t i = 0; i < captions; ++i) {
        if (model.GetCaptionRole(i) == role) Items[size_t(Count++)] = i;
      }
      break;
    }
    case KIND_RANDOM: {
      CShuffleBag bag(0, captions - 1);
      for (int32_t k = 0; k < captions; ++k) Items[size_t(k)] = bag.Draw();
      Count = captions;
      break;
    }
    case KIND_PRACTICE: {
      const int32_t n = std::min(model.GetPracticeCount(), PRACTICE_LIMIT);
      if (n < 1) return false;
      if (Items.size() < size_t(n)) Items.resize(size_t(n), 0);
      for (int32_t k = 0; k < n; ++k) Items[size_t(k)] = model.GetPracticeCaption(k);
      Count = n;
      break;
    }
    default:
      return false;
  }
  Position = -1;
  Kind = kind;
  return true;
}

bool CStudyList::BuildReview(const std::vector<int32_t>& captions) {
  if (m_pModel == nullptr) return false;
  const int32_t count = m_pModel->GetCaptionCount();
  if (Items.size() < size_t(count)) Items.resize(size_t(count), 0);
  std::fill_n(Items.begin(), count, 0);
  Count = 0;
  for (int32_t c : captions)
    if (c >= 0 && c < count && Count < count) Items[size_t(Count++)] = c;
  Position = -1;
  Kind = KIND_REVIEW;
  return true;
}

bool CStudyList::SetPosition(int32_t p) {
  if (p >= Count) return false;
  Position = std::max(p, 0);
  return true;
}

int32_t CStudyList::CaptionAt(int32_t p) const {
  if (p < 0) return -1;
  if (p >= Count) return -2;
  return Items[size_t(p)];
}

std::string CStudyList::TextAt(int32_t p) const {
  const int32_t caption = CaptionAt(p);
  if (caption < 0 || m_pModel == nullptr) return {};
  return m_pModel->GetCaptionText(caption, 0);
}

std::string CStudyList::PreviousText() {
  // At the first entry there is nothing before it: the position stays.
  if (Position <= 0 || !SetPosition(Position - 1)) return {};
  return CurrentText();
}

std::string CStudyList::NextText() {
  // From the last entry back to the first.
  if (Position >= Count - 1) SetPosition(0);
  else SetPosition(Position + 1);
  return CurrentText();
}

}  // namespace tv
