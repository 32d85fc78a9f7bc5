#pragma once
// What the score record needs to know of the loaded film: the score key and slot range
// of its caption file, its identifier and its practice sentences. Any caption model
// with the usual queries converts through ScoreFilmOf, so this library does not depend
// on the caption library.

#include <concepts>
#include <cstdint>
#include <vector>

namespace tv {

struct ScoreFilm {
  uint32_t scoreKey = 0;   // only the low 16 bits name the score file
  int32_t slotBase = 0;    // slot of caption 0
  int32_t slotCount = 0;   // N: slots in the score file
  uint32_t movieId = 0;    // stored with the profile
  std::vector<int32_t> practiceCaptions;  // caption indexes of the practice sentences
};

template <class Model>
concept ScoreFilmSource = requires(const Model& m) {
  { m.GetScoreKey() } -> std::convertible_to<uint32_t>;
  { m.GetScoreSlotBase() } -> std::convertible_to<int32_t>;
  { m.GetScoreSlotCount() } -> std::convertible_to<int32_t>;
  { m.GetMovieId() } -> std::convertible_to<uint32_t>;
  { m.GetPracticeCount() } -> std::convertible_to<int32_t>;
  { m.GetPracticeCaption(0) } -> std::convertible_to<int32_t>;
};

template <ScoreFilmSource Model>
ScoreFilm ScoreFilmOf(const Model& model) {
  ScoreFilm film;
  film.scoreKey = static_cast<uint32_t>(model.GetScoreKey());
  film.slotBase = static_cast<int32_t>(model.GetScoreSlotBase());
  film.slotCount = static_cast<int32_t>(model.GetScoreSlotCount());
  film.movieId = static_cast<uint32_t>(model.GetMovieId());
  int32_t count = static_cast<int32_t>(model.GetPracticeCount());
  for (int32_t k = 0; k < count; ++k)
    film.practiceCaptions.push_back(static_cast<int32_t>(model.GetPracticeCaption(k)));
  return film;
}

}  // namespace tv
