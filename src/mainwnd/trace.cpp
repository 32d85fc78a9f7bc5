#include "mainwnd/trace.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>

namespace tv {
namespace {

long long NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Taken while the program is loaded, so "ms" counts from the start of the process.
const long long g_processStartNs = NowNs();

}  // namespace

CTrace::CTrace() {
  m_startNs = g_processStartNs;
  const char* path = std::getenv("TALVENOR_TRACE");
  if (path && *path) m_file = std::fopen(path, "ae");
}

CTrace::~CTrace() {
  if (m_file) std::fclose(m_file);
}

void CTrace::Write(const std::string& fields) {
  if (!m_file) return;
  const long long ms = (NowNs() - m_startNs) / 1000000;
  std::string line = "{\"ms\": " + std::to_string(ms) + ", " + fields + "}\n";
  std::fputs(line.c_str(), m_file);
  std::fflush(m_file);
}

void CTrace::Screen(int from, int to) {
  if (!m_file) return;
  Write("\"event\": \"screen\", \"from\": " + std::to_string(from) + ", \"to\": " + std::to_string(to));
}

void CTrace::Command(int screen, int id) {
  if (!m_file) return;
  Write("\"event\": \"command\", \"screen\": " + std::to_string(screen) + ", \"id\": " + std::to_string(id));
}

void CTrace::Speech(unsigned msg, long long wParam, const QString& text) {
  if (!m_file) return;
  Write("\"event\": \"speech\", \"msg\": " + std::to_string(msg) + ", \"wParam\": " +
        std::to_string(wParam) + ", \"text\": " + nlohmann::json(text.toStdString()).dump());
}

void CTrace::Caption(int screen, int index, const QString& text) {
  if (!m_file) return;
  Write("\"event\": \"caption\", \"screen\": " + std::to_string(screen) + ", \"index\": " +
        std::to_string(index) + ", \"text\": " + nlohmann::json(text.toStdString()).dump());
}

void CTrace::Verdict(int screen, int index, int raw, int score, const QString& verdict) {
  if (!m_file) return;
  Write("\"event\": \"verdict\", \"screen\": " + std::to_string(screen) + ", \"index\": " + std::to_string(index) +
        ", \"raw\": " + std::to_string(raw) + ", \"score\": " + std::to_string(score) +
        ", \"verdict\": " + nlohmann::json(verdict.toStdString()).dump());
}

void CTrace::Title(int part, int captions, double duration) {
  if (!m_file) return;
  Write("\"event\": \"title\", \"part\": " + std::to_string(part) + ", \"captions\": " +
        std::to_string(captions) + ", \"duration\": " + nlohmann::json(duration).dump());
}

void CTrace::MsgBox(const QString& caption, const QString& text, const char* answer) {
  if (!m_file) return;
  Write("\"event\": \"msgbox\", \"caption\": " + nlohmann::json(caption.toStdString()).dump() +
        ", \"text\": " + nlohmann::json(text.toStdString()).dump() + ", \"answer\": " +
        nlohmann::json(answer).dump());
}

CTrace& TheTrace() {
  static CTrace trace;
  return trace;
}

}  // namespace tv
