#pragma once
// CVoiceGraph (control 1046 of the pronunciation screen): the model voice and the
// learner's voice as two curves over the screen's picture. The curves are the engine's
// level records; the graph owns their sample arrays and hands the records to the engine
// to fill.

#include "skin/skin_controls.h"
#include "speech/speech_messages.h"

namespace tv {

class CVoiceGraph : public CSkinStatic {
 public:
  static constexpr COLORREF MODEL_COLOUR = RGB(5, 170, 234);
  static constexpr COLORREF LEARNER_COLOUR = RGB(248, 198, 4);
  static constexpr int PEN_WIDTH = 2;
  // The base line lies this many pixels above the bottom; a full-scale level rises
  // BASE_RISE of the height above it.
  static constexpr int BASE_OFFSET = 50;
  static constexpr double BASE_RISE = 0.3;

  explicit CVoiceGraph(QWidget* parent = nullptr) : CSkinStatic(parent) {}
  ~CVoiceGraph() override;
  CVoiceGraph(const CVoiceGraph&) = delete;
  CVoiceGraph& operator=(const CVoiceGraph&) = delete;

  // The records the engine fills (SetTtsMagnitude, SetAsrMagnitude); repaint after.
  PCM_MAG_INFO* ModelCurve() { return &m_model; }
  PCM_MAG_INFO* LearnerCurve() { return &m_learner; }
  // Releases the learner's samples; the graph shows the model curve alone.
  void ClearLearnerCurve();

  // The points a curve is drawn through in a w x h graph (empty when it is not drawn).
  static QPolygon CurvePoints(const PCM_MAG_INFO& curve, int w, int h);

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  PCM_MAG_INFO m_learner;
  PCM_MAG_INFO m_model;
};

}  // namespace tv
