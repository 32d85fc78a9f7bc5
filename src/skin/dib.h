#pragma once
// CDib: one BMP picture of the skin, held in memory and painted whole or in part.
// The file is decoded once at load into a QImage as wide as the picture reports
// (width rounded up to four pixels), so painting is a plain blit.

#include <QImage>
#include <QSize>

#include <string>
#include <vector>

#include "skin/dib_data.h"

class QPainter;
class QString;

namespace tv {

class CDib {
 public:
  // Reads the BMP at path (a real file path). False, and an empty object, on failure.
  bool Load(const std::string& path);
  bool Load(const QString& path);
  // The same from the bytes of a BMP file.
  bool LoadFromBytes(std::string_view file);
  void Clear();

  bool IsLoaded() const { return !m_image.isNull(); }
  // Width rounded up to a multiple of 4 pixels, and the height; (0, 0) when empty.
  QSize GetSize() const;
  // The file's info block (BITMAPINFOHEADER and colour table) as stored.
  const std::vector<uint8_t>& InfoBlock() const { return m_info; }
  int BitCount() const { return m_nBitCount; }
  // The decoded picture, top-down, GetSize() large.
  const QImage& Image() const { return m_image; }

  // Paints the rectangle of the picture whose lower-left corner is (xSrc, ySrc) in
  // bottom-up bitmap coordinates at (xDest, yDest), width x height. Parts outside the
  // picture are left unpainted. False when the object is empty.
  bool Draw(QPainter& dc, int xDest, int yDest, int width, int height, int xSrc, int ySrc) const;
  // The whole picture with its top-left corner at (x, y).
  bool DrawAt(QPainter& dc, int x, int y) const;
  // The part whose top-left corner is (xSrc, ySrc) measured from the picture's top-left,
  // width x height, at (0, 0) of dc.
  bool DrawPart(QPainter& dc, int xSrc, int ySrc, int width, int height) const;

 private:
  // Decodes the file's rows into the image; the stored rows are not kept, the image is
  // what gets painted.
  bool Decode(const CDibData& data);

  std::vector<uint8_t> m_info;
  int m_nBitCount = 0;
  QImage m_image;
};

}  // namespace tv
