#pragma once
// CDib: one BMP picture of the skin, held in memory and painted whole or in part.
// An 8-bit picture stays indexed (one byte a pixel and its colour table); a 24-bit one
// keeps the file's rows and is turned into 32-bit pixels the first time it is drawn,
// so start-up pays only for the pictures the first screen shows. Either way the
// picture is as wide as it reports (width rounded up to four pixels).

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
  // A valid limit also refuses a picture wider or higher than it (before its pixels
  // are read).
  bool Load(const std::string& path, QSize limit = QSize());
  // The same checks from the file's headers and size alone; the pixels are read when
  // the picture is first drawn (or asked for), so a skin's screens cost nothing until
  // they are shown. A file that can no longer be read then draws nothing.
  bool Open(const std::string& path, QSize limit = QSize());
  // Lets go of the pixels of an opened picture until it is drawn again; nothing for
  // one loaded whole.
  void Release();
  // Whether the pixels are in memory (a picture opened and not drawn yet: false).
  bool IsDecoded() const { return !m_bPending; }
  bool Load(const QString& path);
  // The same from the bytes of a BMP file.
  bool LoadFromBytes(std::string_view file);
  void Clear();

  bool IsLoaded() const { return !m_size.isEmpty(); }
  // Width rounded up to a multiple of 4 pixels, and the height; (0, 0) when empty.
  QSize GetSize() const;
  // The file's info block (BITMAPINFOHEADER and colour table) as stored.
  const std::vector<uint8_t>& InfoBlock() const { return m_info; }
  int BitCount() const { return m_nBitCount; }
  // The picture, top-down, GetSize() large: Format_Indexed8 for 8-bit files, RGB32
  // otherwise (decoded here on first use).
  const QImage& Image() const;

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
  // Takes the file's picture: 8-bit rows into the indexed image at once, 24-bit rows
  // kept for Image() to convert.
  bool Take(CDibData&& data) const;

  // Reads an opened picture's pixels; false (and nothing to draw) when the file no
  // longer holds the picture its headers promised.
  bool ReadPending() const;

  mutable std::vector<uint8_t> m_info;
  std::string m_path;  // an opened picture's file
  QSize m_limit;
  mutable bool m_bPending = false;  // opened, pixels not read yet
  mutable int m_nBitCount = 0;
  mutable QSize m_size;
  mutable QImage m_image;
  mutable CDibData m_rows;  // a 24-bit picture not drawn yet
};

}  // namespace tv
