#pragma once
// The installation folder, the learning disc's drive letter and every path the player
// uses. Paths keep the Windows form ("E:\\Ext\\capt01.c42", "<folder>\\skin\\ani"); the
// platform resolver turns them into real files where they are opened.

#include <string>

namespace tv {
class DriveDoor;
}

enum { SOUND_READY = 1, SOUND_TRUE = 2, SOUND_FALSE = 3 };

inline constexpr const char* PLAYER_REGISTRY_KEY = "Software\\Vantrel\\Talvenor_Ani\\";

class CAppPaths {
 public:
  bool ReadProgramPath();
  bool FindDisc();
  bool IsDiscPresent() const;
  bool TestDrive(char letter) const;
  // Opens the door of the disc's drive (unmounting it first); false when the door did
  // not open, as for a mapped folder, which has none.
  bool EjectDisc() const;
  bool EjectDisc(tv::DriveDoor& door) const;

  std::string GetProgramPath() const { return m_strProgramPath; }
  std::string GetAniSkinPath() const;
  std::string GetSkinPath() const;
  std::string GetAsrPcmPath() const;
  std::string GetTtsPcmPath() const;
  std::string GetUserPath() const;
  std::string GetGrammarPath(int part) const;
  std::string GetMoviePath(int part) const;
  std::string GetCaptionPath(int part) const;
  std::string GetSoundPath(int kind) const;

  char GetDiscLetter() const { return m_cDiscLetter; }

 private:
  std::string DiscPath(const char* format, int part) const;

  std::string m_strProgramPath;
  char m_cDiscLetter = 'D';
};

extern CAppPaths theAppPaths;
