#pragma once
// The two graphs of the pronunciation screen, made for the main window's controls:
// 1046 the voice curves (model and learner), 1048 the score bar under every word.

#include "learning/pron_ids.h"

class QWidget;

namespace tv {

class CDib;
class CSkinStatic;

constexpr int VOICE_GRAPH_ID = pron_ids::VOICE_GRAPH;
constexpr int WORD_SCORE_GRAPH_ID = pron_ids::WORD_GRAPH;

// The control for dialog id 1046 (a CVoiceGraph) or 1048 (a CWordScoreGraph), a child
// of parent; any other id gets a plain skin static.
CSkinStatic* CreatePronunciationGraph(int id, QWidget* parent);

// Gives the word-score graph its two pictures once the skin has placed it (the control
// set-up of the main window). False when control is not the word-score graph or the
// pictures or its rectangle do not make ten slots; start-up fails then.
bool SetupWordScoreGraph(CSkinStatic* control, const CDib& scoreUp, const CDib& scoreDown);

}  // namespace tv
