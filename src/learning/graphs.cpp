/*
 * Creates the pronunciation screen's graph controls by id and hands the word-score graph its
 * pictures.
 */
#include "learning/graphs.h"

#include "learning/voice_graph.h"
#include "learning/word_score_graph.h"

namespace tv {

CSkinStatic* CreatePronunciationGraph(int id, QWidget* parent) {
  switch (id) {
    case VOICE_GRAPH_ID: return new CVoiceGraph(parent);
    case WORD_SCORE_GRAPH_ID: return new CWordScoreGraph(parent);
    default: return new CSkinStatic(parent);
  }
}

bool SetupWordScoreGraph(CSkinStatic* control, const CDib& scoreUp, const CDib& scoreDown) {
  // A null control or one of another type casts to null, so the call returns false without
  // touching it.
  auto* graph = dynamic_cast<CWordScoreGraph*>(control);
  return graph && graph->AttachPictures(&scoreUp, &scoreDown);
}

}  // namespace tv
