#pragma once
// The one message-box helper of both programs: the exact text, a caption and the
// named buttons.
//
// Automation for tests and scripted runs (documented in README.md):
//  TALVENOR_MSGBOX_LOG      a file; every box appends one JSON line
//                           {"caption", "text", "buttons", "answer"}.
//  TALVENOR_MSGBOX_ANSWERS  "OK,Cancel,Yes,No,..."; boxes are answered from the list in
//                           order without being shown; once it is used up each box gets
//                           its negative answer (Cancel or No) where it has one, else OK.

#include <QString>

#include <functional>

class QWidget;

namespace tv {

enum class MsgButtons { Ok, OkCancel, YesNo };
enum class MsgAnswer { Ok, Cancel, Yes, No };
enum class MsgIcon { None, Information, Warning, Critical, Question };

struct MsgBoxRequest {
  QString caption;
  QString text;
  MsgButtons buttons = MsgButtons::Ok;
  MsgIcon icon = MsgIcon::None;
};

inline const QString kTalvenorCaption = QStringLiteral("Talvenor");

MsgAnswer ShowMessageBox(QWidget* owner, const QString& text,
                         const QString& caption = kTalvenorCaption,
                         MsgButtons buttons = MsgButtons::Ok, MsgIcon icon = MsgIcon::None);

// An OK box that blocks no window: no owner, not modal; returns at once (for a thread
// that reports through the user interface thread). The log and the observer hear of it
// when it is answered; a handler or scripted answers take it like any other box.
void ShowMessageBoxModeless(const QString& text, const QString& caption = kTalvenorCaption,
                            MsgIcon icon = MsgIcon::None);

// In-process tests answer boxes with a function (it runs instead of the window and of
// TALVENOR_MSGBOX_ANSWERS; the log is still written). Pass nullptr to remove it.
using MsgBoxHandler = std::function<MsgAnswer(const MsgBoxRequest&)>;
void SetMessageBoxHandler(MsgBoxHandler handler);

// Told of every box after it was answered (the player's event trace). nullptr removes it.
using MsgBoxObserver = std::function<void(const MsgBoxRequest&, MsgAnswer)>;
void SetMessageBoxObserver(MsgBoxObserver observer);

const char* ButtonsName(MsgButtons buttons);
const char* AnswerName(MsgAnswer answer);

}  // namespace tv
