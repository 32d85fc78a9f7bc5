/*
 * Puts a message to the user and returns the answer, from the first of three sources that is
 * present: an installed handler, answers scripted in the environment, or a real Qt window.
 * Whichever source answers, the request and its answer go to the log and then to the observer.
 * Modeless boxes use the same handler or script and are then answered at once; otherwise their
 * window reports when it is closed. Handler, observer and the position in the script are shared by
 * the whole process.
 */
#include "platform/msgbox.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace tv {
namespace {

MsgBoxHandler& Handler() {
  static MsgBoxHandler handler;
  return handler;
}

struct ScriptedAnswers {
  bool active = false;
  std::vector<std::string> answers;
  size_t next = 0;
};

// The variable is read once, at first use; later changes to it have no effect. "OK, No,,Yes" gives
// the three answers OK, No and Yes. A variable that is set but empty still turns scripting on, so
// no window opens and each box gets its negative answer.
ScriptedAnswers& Scripted() {
  static ScriptedAnswers s = [] {
    ScriptedAnswers a;
    const char* env = std::getenv("TALVENOR_MSGBOX_ANSWERS");
    if (!env) return a;
    a.active = true;
    std::string list = env;
    size_t start = 0;
    while (start <= list.size()) {
      size_t comma = list.find(',', start);
      if (comma == std::string::npos) comma = list.size();
      std::string item = list.substr(start, comma - start);
      while (!item.empty() && item.front() == ' ') item.erase(item.begin());
      while (!item.empty() && item.back() == ' ') item.pop_back();
      if (!item.empty()) a.answers.push_back(item);
      start = comma + 1;
    }
    return a;
  }();
  return s;
}

// The answer for a box that is dismissed, or for which the script has nothing fitting; a box with
// only OK can give nothing but Ok.
MsgAnswer Negative(MsgButtons b) {
  switch (b) {
    case MsgButtons::OkCancel: return MsgAnswer::Cancel;
    case MsgButtons::YesNo: return MsgAnswer::No;
    default: return MsgAnswer::Ok;
  }
}

bool Offers(MsgButtons b, MsgAnswer a) {
  switch (b) {
    case MsgButtons::Ok: return a == MsgAnswer::Ok;
    case MsgButtons::OkCancel: return a == MsgAnswer::Ok || a == MsgAnswer::Cancel;
    case MsgButtons::YesNo: return a == MsgAnswer::Yes || a == MsgAnswer::No;
  }
  return false;
}

// Letter case does not matter, so "yes" and "YES" are the same; an unknown word gives no value.
std::optional<MsgAnswer> ParseAnswer(const std::string& s) {
  for (MsgAnswer a : {MsgAnswer::Ok, MsgAnswer::Cancel, MsgAnswer::Yes, MsgAnswer::No})
    if (QString::fromStdString(s).compare(AnswerName(a), Qt::CaseInsensitive) == 0) return a;
  return std::nullopt;
}

// Each box uses up one item, even one that does not fit. With "Yes,OK" and two OK/Cancel boxes,
// the first warns and takes Cancel, the second gets OK. Once the list is used up the negative
// answer is given without a warning.
MsgAnswer FromScript(ScriptedAnswers& s, MsgButtons buttons) {
  if (s.next >= s.answers.size()) return Negative(buttons);
  const std::string& item = s.answers[s.next++];
  std::optional<MsgAnswer> a = ParseAnswer(item);
  if (!a || !Offers(buttons, *a)) {
    std::fprintf(stderr, "talvenor: scripted answer '%s' does not fit a %s box; taking %s\n",
                 item.c_str(), ButtonsName(buttons), AnswerName(Negative(buttons)));
    return Negative(buttons);
  }
  return *a;
}

void SetUpBox(QMessageBox& box, const MsgBoxRequest& r) {
  box.setWindowTitle(r.caption);
  // The texts use CR LF line breaks; Qt wants plain LF.
  QString shown = r.text;
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
      .replace(QStringLiteral("\n\r"), QStringLiteral("\n"));
  box.setText(shown);
  // Plain text keeps Qt from reading angle brackets in a message as markup.
  box.setTextFormat(Qt::PlainText);
  switch (r.icon) {
    case MsgIcon::Information: box.setIcon(QMessageBox::Information); break;
    case MsgIcon::Warning: box.setIcon(QMessageBox::Warning); break;
    case MsgIcon::Critical: box.setIcon(QMessageBox::Critical); break;
    case MsgIcon::Question: box.setIcon(QMessageBox::Question); break;
    case MsgIcon::None: break;
  }
  switch (r.buttons) {
    case MsgButtons::Ok: box.setStandardButtons(QMessageBox::Ok); break;
    case MsgButtons::OkCancel: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case MsgButtons::YesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
  }
}

MsgAnswer AnswerOf(int rc, MsgButtons buttons) {
  switch (rc) {
    case QMessageBox::Ok: return MsgAnswer::Ok;
    case QMessageBox::Yes: return MsgAnswer::Yes;
    case QMessageBox::No: return MsgAnswer::No;
    case QMessageBox::Cancel: return MsgAnswer::Cancel;
    default: return Negative(buttons);  // closed with Escape or the close box
  }
}

// exec runs its own event loop and returns only when the box is closed, so other events are still
// handled meanwhile.
MsgAnswer ShowWindow(QWidget* owner, const MsgBoxRequest& r) {
  QMessageBox box(owner);
  SetUpBox(box, r);
  return AnswerOf(box.exec(), r.buttons);
}

// Appends one JSON object per box. The text is logged as it was passed in, with its CR LF breaks;
// JSON escapes them, so a record stays on one line. The file is opened and closed each time, so a
// record is written out before the caller goes on.
void Log(const MsgBoxRequest& r, MsgAnswer answer) {
  const char* file = std::getenv("TALVENOR_MSGBOX_LOG");
  if (!file || !*file) return;
  nlohmann::json line = {{"caption", r.caption.toStdString()},
                         {"text", r.text.toStdString()},
                         {"buttons", ButtonsName(r.buttons)},
                         {"answer", AnswerName(answer)}};
  std::ofstream out(file, std::ios::app | std::ios::binary);
  out << line.dump() << "\n";
}

// While a modal window runs, Qt takes input only for that window and its children: a
// box that should block nothing still needs an owner there to be answerable. The owner
// is the lasting modal window under any passing box (one on the stack would take ours
// with it when it closes), else none.
QWidget* ModelessOwner() {
  QWidget* modal = QApplication::activeModalWidget();
  if (!modal) return nullptr;
  QWidget* root = modal->window();
  while (root->parentWidget()) root = root->parentWidget()->window();
  // The climb ends at a window without a parent. If that is itself a message box it will soon be
  // gone, so another visible modal window is looked for.
  if (!qobject_cast<QMessageBox*>(root)) return root;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->isModal() && !qobject_cast<QMessageBox*>(w)) return w;
  return nullptr;
}

}  // namespace

const char* ButtonsName(MsgButtons b) {
  switch (b) {
    case MsgButtons::Ok: return "OK";
    case MsgButtons::OkCancel: return "OKCANCEL";
    case MsgButtons::YesNo: return "YESNO";
  }
  return "OK";
}

// ParseAnswer compares scripted answers with these names and the log writes them, so a changed
// spelling changes both formats.
const char* AnswerName(MsgAnswer a) {
  switch (a) {
    case MsgAnswer::Ok: return "OK";
    case MsgAnswer::Cancel: return "Cancel";
    case MsgAnswer::Yes: return "Yes";
    case MsgAnswer::No: return "No";
  }
  return "OK";
}

// An empty handler removes the present one, and boxes go back to the script or the window.
void SetMessageBoxHandler(MsgBoxHandler handler) { Handler() = std::move(handler); }

namespace {
MsgBoxObserver& Observer() {
  static MsgBoxObserver observer;
  return observer;
}
}  // namespace

void SetMessageBoxObserver(MsgBoxObserver observer) { Observer() = std::move(observer); }

// The handler goes before the script, and while either is in use owner is ignored. The observer is
// called last, when the record is already in the log.
MsgAnswer ShowMessageBox(QWidget* owner, const QString& text, const QString& caption,
                         MsgButtons buttons, MsgIcon icon) {
  MsgBoxRequest request{caption, text, buttons, icon};
  MsgAnswer answer;
  if (Handler()) {
    answer = Handler()(request);
  } else if (Scripted().active) {
    answer = FromScript(Scripted(), buttons);
  } else {
    answer = ShowWindow(owner, request);
  }
  Log(request, answer);
  if (Observer()) Observer()(request, answer);
  return answer;
}

// With a handler or a script the answer is logged and observed before this returns; with a window
// that happens later, when the user closes it.
void ShowMessageBoxModeless(const QString& text, const QString& caption, MsgIcon icon) {
  if (Handler() || Scripted().active) {
    ShowMessageBox(nullptr, text, caption, MsgButtons::Ok, icon);
    return;
  }
  MsgBoxRequest request{caption, text, MsgButtons::Ok, icon};
  // Created on the heap because it outlives this call; WA_DeleteOnClose frees it when it is
  // closed.
  auto* box = new QMessageBox(ModelessOwner());
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::NonModal);
  SetUpBox(*box, request);
  // The request is captured by value: the local one is gone by the time the box is finished.
  QObject::connect(box, &QMessageBox::finished, [request](int rc) {
    const MsgAnswer answer = AnswerOf(rc, request.buttons);
    Log(request, answer);
    if (Observer()) Observer()(request, answer);
  });
  box->show();
}

}  // namespace tv
