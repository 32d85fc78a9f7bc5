/*
 * Lays the HTML page out once as a single tall document and paints it in page-high slices, adding
 * a header and footer band to each. The output is chosen before the painter begins, and the page
 * count is known before the first band is drawn, because the bands' codes can be given the total.
 * Each failure fills *error, which must not be null, and returns its own exit code or the general
 * one.
 */
#include "export/print_html.h"

#include <QAbstractTextDocumentLayout>
#include <QDateTime>
#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTextDocument>
#include <QTextFrame>
#include <QUrl>

#include "base/encoding.h"
#include "base/file_util.h"
#include "export/print_job.h"

namespace tv {
namespace {

// The browser's page margins: three quarters of an inch on every side; the header and
// footer sit in the top and bottom margins.
constexpr double MARGIN_INCH = 0.75;
// Pages of this program's size; a larger file is not a caption page.
constexpr size_t MAX_PAGE_BYTES = size_t(64) << 20;

QFont PageFont() {
  QFont font;
  font.setFamilies({QStringLiteral("Gulim"), QStringLiteral("굴림"), QStringLiteral("NanumGothic")});
  font.setPointSizeF(9);
  return font;
}

QString FromCp949(const std::string& bytes) { return QString::fromStdString(Cp949ToUtf8(bytes)); }

// The three texts share one rectangle and are kept apart by their alignment alone.
void DrawBand(QPainter& painter, const QRectF& rect, const PageBand& band) {
  painter.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(band.left));
  painter.drawText(rect, Qt::AlignHCenter | Qt::AlignVCenter, QString::fromStdString(band.centre));
  painter.drawText(rect, Qt::AlignRight | Qt::AlignVCenter, QString::fromStdString(band.right));
}

}  // namespace

int PrintHtmlPage(const PrintHtmlRequest& request, std::string* error) {
  std::string bytes;
  if (!ReadFileBytes(request.pagePath, bytes, MAX_PAGE_BYTES)) {
    *error = "cannot read " + request.pagePath;
    return PRINT_HELPER_NO_PAGE;
  }

  QPrinter printer(QPrinter::HighResolution);
  // A PDF file name takes precedence over a printer name, and this route needs no printer to be
  // installed.
  if (!request.target.pdfFile.empty()) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(request.target.pdfFile));
  } else {
    QString name = QString::fromStdString(request.target.printerName);
    if (name.isEmpty()) name = QPrinterInfo::defaultPrinterName();
    if (name.isEmpty()) {
      *error = "no default printer (is CUPS running?)";
      return PRINT_HELPER_NO_PRINTER;
    }
    if (!QPrinterInfo::availablePrinterNames().contains(name)) {
      *error = "no printer named " + name.toStdString();
      return PRINT_HELPER_NO_PRINTER;
    }
    printer.setOutputFormat(QPrinter::NativeFormat);
    printer.setPrinterName(name);
  }
  // With the full page, painting coordinates start at the paper's corner, so the margins computed
  // below are not added to the printer's own.
  printer.setFullPage(true);

  const QString fileName = QFileInfo(QString::fromStdString(request.pagePath)).fileName();
  QTextDocument doc;
  doc.setDefaultFont(PageFont());
  doc.setHtml(FromCp949(bytes));
  QString title = doc.metaInformation(QTextDocument::DocumentTitle);
  // Pages from BuildCaptionPage carry no title element, so for them this is the file name, such as
  // "cap.htm"; it names the print job and is also the bands' window title.
  if (title.isEmpty()) title = fileName;
  printer.setDocName(title);

  QPainter painter;
  if (!painter.begin(&printer)) {
    *error = "the printer does not take the job";
    return PRINT_HELPER_FAILED;
  }
  const double dpiX = printer.logicalDpiX(), dpiY = printer.logicalDpiY();
  const QRectF paper = printer.paperRect(QPrinter::DevicePixel);
  const double marginX = MARGIN_INCH * dpiX, marginY = MARGIN_INCH * dpiY;
  // At 600 dots per inch a margin is 450 pixels, so paper 8.5 inches wide (5100) leaves a body of
  // 4200.
  const QRectF body(paper.left() + marginX, paper.top() + marginY, paper.width() - 2 * marginX,
                    paper.height() - 2 * marginY);

  // The layout has to measure its fonts at the printer's resolution; at the screen's, the text
  // would come out far too small on the paper. It is set before the pages are counted.
  doc.documentLayout()->setPaintDevice(&printer);
  QTextFrameFormat frame = doc.rootFrame()->frameFormat();
  frame.setMargin(0);  // the page's margins are ours
  doc.rootFrame()->setFrameFormat(frame);
  doc.setPageSize(body.size());
  // At least one page is printed, so an empty document still gets its header and footer.
  const int pages = std::max(doc.pageCount(), 1);

  painter.setFont(PageFont());
  const double bandHeight = QFontMetricsF(painter.font()).height() * 1.5;
  // The bands are centred halfway into the margins: with a 450 pixel margin, the header's middle
  // lies 225 pixels above the body.
  const QRectF headerRect(body.left(), body.top() - marginY / 2 - bandHeight / 2, body.width(), bandHeight);
  const QRectF footerRect(body.left(), body.bottom() + marginY / 2 - bandHeight / 2, body.width(), bandHeight);

  // The time is read once, so pages of one job carry the same date and time; in the loop only the
  // page number changes.
  const QDateTime now = QDateTime::currentDateTime();
  const QLocale locale;
  PageCodeValues values;
  values.windowTitle = title.toStdString();
  values.address = QUrl::fromLocalFile(QFileInfo(QString::fromStdString(request.pagePath)).absoluteFilePath())
                       .toString()
                       .toStdString();
  values.shortDate = locale.toString(now.date(), QLocale::ShortFormat).toStdString();
  values.longDate = locale.toString(now.date(), QLocale::LongFormat).toStdString();
  values.time = locale.toString(now.time(), QLocale::ShortFormat).toStdString();
  values.time24 = now.time().toString(QStringLiteral("HH:mm:ss")).toStdString();
  values.pages = pages;
  const std::string header = Cp949ToUtf8(request.pageSetup.header);
  const std::string footer = Cp949ToUtf8(request.pageSetup.footer);

  for (int page = 0; page < pages; ++page) {
    // Beginning the painter already opened the first page, so a new one is asked for from the
    // second on.
    if (page > 0 && !printer.newPage()) {
      *error = "the printer refused a new page";
      painter.end();
      return PRINT_HELPER_FAILED;
    }
    painter.save();
    // Moves the page's slice up to the body's top: with a body 5700 high, page index 2 brings
    // document position 11400 there.
    painter.translate(body.left(), body.top() - page * body.height());
    const QRectF clip(0, page * body.height(), body.width(), body.height());
    // The clip is in document coordinates, as the painter is already moved; it keeps the
    // neighbouring slices out of the margins.
    painter.setClipRect(clip);
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = clip;
    doc.documentLayout()->draw(&painter, context);
    // Drops the shift and the clip, since the bands are placed in paper coordinates and lie
    // outside the body.
    painter.restore();

    values.page = page + 1;
    DrawBand(painter, headerRect, ExpandPageCodes(header, values));
    DrawBand(painter, footerRect, ExpandPageCodes(footer, values));
  }
  // Ending the painter completes the job, so success can be reported only after it.
  if (!painter.end()) {
    *error = "the print job could not be finished";
    return PRINT_HELPER_FAILED;
  }
  return PRINT_HELPER_OK;
}

}  // namespace tv
