#include "learning/graphs.h"

#include "skin/skin_controls.h"

namespace tv {

CSkinStatic* CreatePronunciationGraph(int, QWidget* parent) { return new CSkinStatic(parent); }

}  // namespace tv
