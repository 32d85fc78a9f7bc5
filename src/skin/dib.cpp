/*
 * Holds a skin picture through up to three stages: opened with just its headers known, file rows
 * in m_rows, and a drawable m_image. Load and LoadFromBytes read the pixels at once, while Open
 * leaves them to the first Image call, which Draw makes. The drawing methods are const, so the
 * members filled late are mutable. Draw takes bottom-up source coordinates and the QImage is
 * top-down, so positions are flipped on the way.
 */
#include "skin/dib.h"

#include <QPainter>
#include <QString>

#include <cstring>

namespace tv {

bool CDib::Load(const std::string& path, QSize limit) {
  Clear();
  CDibData data;
  const bool limited = limit.isValid();
  return data.Load(path, limited ? limit.width() : 0, limited ? limit.height() : 0) && Take(std::move(data));
}

bool CDib::Open(const std::string& path, QSize limit) {
  Clear();
  const bool limited = limit.isValid();
  CDibData::Header header;
  if (!CDibData::ReadHeader(path, limited ? limit.width() : 0, limited ? limit.height() : 0, header)) return false;
  m_path = path;
  m_limit = limit;
  m_bPending = true;
  m_info = std::move(header.info);
  m_nBitCount = header.bitCount;
  // Rounds the width up to a multiple of four, 5 to 8 and 8 to 8, to match the PaddedWidth that
  // ReadPending compares it with.
  m_size = QSize((header.width + 3) & ~3, header.height);
  return true;
}

bool CDib::ReadPending() const {
  // Cleared before the read, so a failed file is not read again at each draw; Release arms another
  // try.
  m_bPending = false;
  CDibData data;
  const bool limited = m_limit.isValid();
  // Copied because Take overwrites both members, and the failure branch has to put the promised
  // values back.
  const QSize size = m_size;
  const int bits = m_nBitCount;
  if (!data.Load(m_path, limited ? m_limit.width() : 0, limited ? m_limit.height() : 0) ||
      QSize(data.PaddedWidth(), data.Height()) != size || data.BitCount() != bits || !Take(std::move(data))) {
    // Changed since it was opened: it keeps its size and draws nothing.
    m_image = QImage();
    m_rows.Clear();
    m_size = size;
    m_nBitCount = bits;
    return false;
  }
  return true;
}

void CDib::Release() {
  // Load and LoadFromBytes leave m_path empty, so their pixels could not be read again and are
  // kept. m_size survives a release, which keeps IsLoaded true.
  if (m_path.empty() || m_bPending) return;
  m_image = QImage();
  m_rows.Clear();
  m_bPending = true;
}

bool CDib::Load(const QString& path) { return Load(std::string(path.toLocal8Bit().constData())); }

bool CDib::LoadFromBytes(std::string_view file) {
  Clear();
  CDibData data;
  return data.LoadFromBytes(file) && Take(std::move(data));
}

// Expects m_image to be empty on entry, as Clear and Release leave it: a null image afterwards
// marks the 24-bit case.
bool CDib::Take(CDibData&& data) const {
  const int w = data.PaddedWidth(), h = data.Height();
  if (data.BitCount() == 8) {
    // The stored row of an 8-bit picture is exactly PaddedWidth indices (the padding
    // shows as colours), so the rows go over as they are, turned top-down.
    QImage img(w, h, QImage::Format_Indexed8);
    if (img.isNull()) return false;
    const std::vector<uint32_t> table = data.ColorTable();
    img.setColorTable(QList<QRgb>(table.begin(), table.end()));
    // Stored rows run bottom-up, so with h = 3 the top scan line comes from stored row 2.
    const std::vector<uint8_t>& rows = data.Pixels();
    for (int y = 0; y < h; ++y)
      std::memcpy(img.scanLine(y), rows.data() + size_t(h - 1 - y) * data.Stride(), size_t(w));
    m_image = std::move(img);
  } else {
    m_rows = std::move(data);
  }
  // In the 24-bit case data has been moved from, so its details are read from m_rows instead.
  m_info = m_image.isNull() ? m_rows.InfoBlock() : data.InfoBlock();
  m_nBitCount = m_image.isNull() ? m_rows.BitCount() : data.BitCount();
  m_size = QSize(w, h);
  return true;
}

const QImage& CDib::Image() const {
  if (m_bPending) ReadPending();
  if (m_image.isNull() && m_rows.IsLoaded()) {
    QImage img(m_size, QImage::Format_RGB32);
    if (!img.isNull() && img.bytesPerLine() % 4 == 0 &&
        m_rows.ToArgb32(reinterpret_cast<uint32_t*>(img.bits()), size_t(img.bytesPerLine() / 4)))
      m_image = std::move(img);
    // The rows go even when the conversion failed; the picture then keeps its size but has a null
    // image.
    m_rows.Clear();  // one copy of the picture
  }
  return m_image;
}

void CDib::Clear() {
  m_path.clear();
  m_limit = QSize();
  m_bPending = false;
  m_info.clear();
  m_nBitCount = 0;
  m_size = QSize();
  m_image = QImage();
  m_rows.Clear();
}

QSize CDib::GetSize() const {
  // A default QSize is (-1, -1), so the empty case is spelled out.
  if (!IsLoaded()) return QSize(0, 0);
  return m_size;
}

bool CDib::Draw(QPainter& dc, int xDest, int yDest, int width, int height, int xSrc, int ySrc) const {
  if (!IsLoaded()) return false;
  if (width <= 0 || height <= 0) return true;
  const QImage& image = Image();
  // Bottom-up source position to a top-down rectangle, then clip it to the picture in
  // 64 bits so absurd skin rectangles cannot overflow.
  const int64_t pw = image.width(), ph = image.height();
  // For a picture 10 high, ySrc 0 and height 4 give sy0 = 6, the bottom four rows. A null image
  // has height 0 and ends at the empty-rectangle test below.
  int64_t sx0 = xSrc, sy0 = ph - int64_t(ySrc) - height;
  int64_t sx1 = sx0 + width, sy1 = sy0 + height;
  int64_t dx = xDest, dy = yDest;
  // Cutting columns off the left moves the target right by as many, so the remaining pixels keep
  // their place.
  if (sx0 < 0) { dx -= sx0; sx0 = 0; }
  if (sy0 < 0) { dy -= sy0; sy0 = 0; }
  if (sx1 > pw) sx1 = pw;
  if (sy1 > ph) sy1 = ph;
  if (sx1 <= sx0 || sy1 <= sy0) return true;
  // Clipping can only increase dx and dy, which began as ints, so the upper bound is the one to
  // test.
  if (dx > INT32_MAX || dy > INT32_MAX) return true;
  const QRect source(int(sx0), int(sy0), int(sx1 - sx0), int(sy1 - sy0));
  if (image.format() == QImage::Format_Indexed8) {
    // The painter converts an indexed image whole before it blits; convert only the
    // part a button or the background needs.
    dc.drawImage(QPoint(int(dx), int(dy)), image.copy(source).convertToFormat(QImage::Format_RGB32));
  } else {
    dc.drawImage(QPoint(int(dx), int(dy)), image, source);
  }
  return true;
}

bool CDib::DrawAt(QPainter& dc, int x, int y) const {
  const QSize s = GetSize();
  return Draw(dc, x, y, s.width(), s.height(), 0, 0);
}

bool CDib::DrawPart(QPainter& dc, int xSrc, int ySrc, int width, int height) const {
  // Draw flips this back: in a picture 10 high, ySrc 2 and height 3 give 5, and 10 - 5 - 3 is 2
  // again.
  const int64_t ySrcBottomUp = int64_t(m_size.height()) - ySrc - height;
  // A value beyond int means the part lies wholly outside the picture, so there is nothing to
  // paint and the result matches Draw's.
  if (ySrcBottomUp < INT32_MIN || ySrcBottomUp > INT32_MAX) return IsLoaded();
  return Draw(dc, 0, 0, width, height, xSrc, int(ySrcBottomUp));
}

}  // namespace tv
