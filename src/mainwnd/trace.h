#pragma once
// The event trace for automated runs: when TALVENOR_TRACE names a file, one JSON line
// per event is appended to it and flushed at once, with "ms" (milliseconds since the
// process was started) and "event" first.

#include <QString>

#include <cstdio>
#include <string>

namespace tv {

class CTrace {
 public:
  // Reads TALVENOR_TRACE; without it every call does nothing.
  CTrace();
  ~CTrace();
  CTrace(const CTrace&) = delete;
  CTrace& operator=(const CTrace&) = delete;

  bool IsOn() const { return m_file != nullptr; }
  void Screen(int from, int to);
  // A screen first painted (the main menu, before the initialisation ends).
  void Shown(int screen);
  void Command(int screen, int id);
  void Speech(unsigned msg, long long wParam, const QString& text);
  void Caption(int screen, int index, const QString& text);
  void Verdict(int screen, int index, int raw, int score, const QString& verdict);
  void Title(int part, int captions, double duration);
  void MsgBox(const QString& caption, const QString& text, const char* answer);

 private:
  void Write(const std::string& jsonFields);

  std::FILE* m_file = nullptr;
  long long m_startNs = 0;
};

// The process's trace (also used by the message-box hook).
CTrace& TheTrace();

}  // namespace tv
