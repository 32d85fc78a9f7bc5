#include "mainwnd/trace.h"

#include <nlohmann/json.hpp>

#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tv {
namespace {

long long BootNs() {
  timespec ts{};
  ::clock_gettime(CLOCK_BOOTTIME, &ts);
  return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

// When the kernel made this process, on the boot clock: field 22 of /proc/self/stat,
// in clock ticks. The shared libraries load before any of our code runs (well over a
// hundred milliseconds of a cold start), so only the kernel knows the real start.
// -1 when it cannot be read.
long long ProcessStartNs() {
  std::FILE* f = std::fopen("/proc/self/stat", "re");
  if (!f) return -1;
  char buf[1024];
  const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
  std::fclose(f);
  buf[n] = '\0';
  // The command name (field 2) is in parentheses and may hold spaces; count from after it.
  const char* p = std::strrchr(buf, ')');
  if (!p) return -1;
  int field = 2;
  while (*p && field < 22) {
    if (*p++ == ' ') ++field;
  }
  char* end = nullptr;
  const unsigned long long ticks = std::strtoull(p, &end, 10);
  const long hz = ::sysconf(_SC_CLK_TCK);
  if (end == p || hz <= 0) return -1;
  return (long long)(ticks * (1000000000ULL / (unsigned long long)hz));
}

// Taken while the program is loaded: the start when the kernel's cannot be read.
const long long g_loadedNs = BootNs();

}  // namespace

CTrace::CTrace() {
  const long long start = ProcessStartNs();
  m_startNs = start >= 0 && start <= g_loadedNs ? start : g_loadedNs;
  const char* path = std::getenv("TALVENOR_TRACE");
  if (path && *path) m_file = std::fopen(path, "ae");
}

CTrace::~CTrace() {
  if (m_file) std::fclose(m_file);
}

void CTrace::Write(const std::string& fields) {
  if (!m_file) return;
  const long long ms = (BootNs() - m_startNs) / 1000000;
  std::string line = "{\"ms\": " + std::to_string(ms) + ", " + fields + "}\n";
  std::fputs(line.c_str(), m_file);
  std::fflush(m_file);
}

void CTrace::Screen(int from, int to) {
  if (!m_file) return;
  Write("\"event\": \"screen\", \"from\": " + std::to_string(from) + ", \"to\": " + std::to_string(to));
}

void CTrace::Shown(int screen) {
  if (!m_file) return;
  Write("\"event\": \"shown\", \"screen\": " + std::to_string(screen));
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
