#pragma once
// The two graphs of the pronunciation screen, made for the main window's controls:
// 1046 the voice curves (model and learner), 1048 the score bar under every word.

class QWidget;

namespace tv {

class CSkinStatic;

// The control for dialog id 1046 or 1048, a child of parent.
CSkinStatic* CreatePronunciationGraph(int id, QWidget* parent);

}  // namespace tv
