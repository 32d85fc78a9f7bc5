#include "skin/dib.h"

#include <QPainter>
#include <QString>


namespace tv {

bool CDib::Load(const std::string& path) {
  Clear();
  CDibData data;
  return data.Load(path) && Decode(data);
}

bool CDib::Load(const QString& path) { return Load(std::string(path.toLocal8Bit().constData())); }

bool CDib::LoadFromBytes(std::string_view file) {
  Clear();
  CDibData data;
  return data.LoadFromBytes(file) && Decode(data);
}

bool CDib::Decode(const CDibData& data) {
  // Straight into the image's rows: one copy of the picture, no intermediate buffer.
  QImage img(data.PaddedWidth(), data.Height(), QImage::Format_RGB32);
  if (img.isNull() || img.bytesPerLine() % 4 != 0 ||
      !data.ToArgb32(reinterpret_cast<uint32_t*>(img.bits()), size_t(img.bytesPerLine() / 4)))
    return false;
  m_image = std::move(img);
  m_info = data.InfoBlock();
  m_nBitCount = data.BitCount();
  return true;
}

void CDib::Clear() {
  m_info.clear();
  m_nBitCount = 0;
  m_image = QImage();
}

QSize CDib::GetSize() const {
  if (!IsLoaded()) return QSize(0, 0);
  return m_image.size();
}

bool CDib::Draw(QPainter& dc, int xDest, int yDest, int width, int height, int xSrc, int ySrc) const {
  if (!IsLoaded()) return false;
  if (width <= 0 || height <= 0) return true;
  // Bottom-up source position to a top-down rectangle, then clip it to the picture in
  // 64 bits so absurd skin rectangles cannot overflow.
  const int64_t pw = m_image.width(), ph = m_image.height();
  int64_t sx0 = xSrc, sy0 = ph - int64_t(ySrc) - height;
  int64_t sx1 = sx0 + width, sy1 = sy0 + height;
  int64_t dx = xDest, dy = yDest;
  if (sx0 < 0) { dx -= sx0; sx0 = 0; }
  if (sy0 < 0) { dy -= sy0; sy0 = 0; }
  if (sx1 > pw) sx1 = pw;
  if (sy1 > ph) sy1 = ph;
  if (sx1 <= sx0 || sy1 <= sy0) return true;
  if (dx > INT32_MAX || dy > INT32_MAX) return true;
  dc.drawImage(QPoint(int(dx), int(dy)), m_image,
               QRect(int(sx0), int(sy0), int(sx1 - sx0), int(sy1 - sy0)));
  return true;
}

bool CDib::DrawAt(QPainter& dc, int x, int y) const {
  const QSize s = GetSize();
  return Draw(dc, x, y, s.width(), s.height(), 0, 0);
}

bool CDib::DrawPart(QPainter& dc, int xSrc, int ySrc, int width, int height) const {
  const int64_t ySrcBottomUp = int64_t(m_image.height()) - ySrc - height;
  if (ySrcBottomUp < INT32_MIN || ySrcBottomUp > INT32_MAX) return IsLoaded();
  return Draw(dc, 0, 0, width, height, xSrc, int(ySrcBottomUp));
}

}  // namespace tv
