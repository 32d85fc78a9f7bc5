#pragma once
// The output volume behind the volume sliders, 0..65535. Works through the volume
// control of the mixer's line 0 (the master output on every backend), or, where
// the system asks for it, through the output-volume library "audio2.dll" loaded at
// each call.

#include <cstdint>
#include <memory>
#include <string>

#include "audio/mixer_device.h"

namespace tv {

// A library loaded by file name; released when the object goes.
class ILoadedLibrary {
 public:
  virtual ~ILoadedLibrary() = default;
  // nullptr when the library lacks the symbol.
  virtual void* Symbol(const char* name) = 0;
};

class ILibraryLoader {
 public:
  virtual ~ILibraryLoader() = default;
  // nullptr when the library cannot be loaded.
  virtual std::unique_ptr<ILoadedLibrary> Load(const std::string& fileName) = 0;
};

// Loads libraries with dlopen from one folder only (by default the program's own
// folder), never through the search path or the current folder, so that nobody can
// slip another "audio2.dll" in front of ours.
class CDlLibraryLoader : public ILibraryLoader {
 public:
  explicit CDlLibraryLoader(std::string folder = ProgramFolder());
  std::unique_ptr<ILoadedLibrary> Load(const std::string& fileName) override;
  // The folder of the running program (from /proc/self/exe).
  static std::string ProgramFolder();

 private:
  std::string m_folder;
};

// The exports of the output-volume library.
using GetVolumeFn = float (*)();
using SetVolumeFn = void (*)(float);
constexpr const char* OUTPUT_VOLUME_LIBRARY = "audio2.dll";

class COutputVolume {
 public:
  enum class Way { Mixer, Library };

  // The way the system asks for: the library only on the one Windows version that
  // needed it, so on Linux always the mixer.
  static Way SystemWay() { return Way::Mixer; }

  // Neither the system nor the loader is owned; both must outlive this object.
  COutputVolume(uint32_t componentType, IMixerSystem& system, ILibraryLoader& loader,
                Way way = SystemWay());
  COutputVolume(const COutputVolume&) = delete;
  COutputVolume& operator=(const COutputVolume&) = delete;

  // 0 when the volume cannot be read (ReadFailed tells that case from a volume of 0).
  uint32_t GetOutputVolume();
  bool SetOutputVolume(uint32_t value);
  // Whether the last GetOutputVolume could not read the volume.
  bool ReadFailed() const { return m_bReadFailed; }

  // While one lives, SetOutputVolume writes nothing (and fails): a value shown for a
  // volume that could not be read is not the learner's to be written back.
  class WriteHold {
   public:
    WriteHold(COutputVolume& volume, bool hold) : m_volume(volume), m_was(volume.m_bWritesHeld) {
      volume.m_bWritesHeld = m_was || hold;
    }
    ~WriteHold() { m_volume.m_bWritesHeld = m_was; }
    WriteHold(const WriteHold&) = delete;
    WriteHold& operator=(const WriteHold&) = delete;

   private:
    COutputVolume& m_volume;
    bool m_was;
  };

  bool UsesLibrary() const { return m_bUseLibrary; }
  bool IsOpen() const { return m_device != nullptr; }
  uint32_t Channels() const { return m_cChannels; }
  bool LastResult() const { return m_bLastResult; }

  static constexpr uint32_t MIXER_MINIMUM = 2000;

 private:
  uint32_t GetThroughLibrary();
  bool SetThroughLibrary(uint32_t value);

  ILibraryLoader& m_loader;
  bool m_bUseLibrary = false;
  bool m_bLastResult = false;
  std::unique_ptr<IMixerDevice> m_device;
  uint32_t m_cChannels = 0;
  uint32_t m_dwVolumeControlId = 0;
  uint32_t m_dwMuteControlId = 0;
  bool m_bHasVolumeControl = false;
  bool m_bReadFailed = false;
  bool m_bWritesHeld = false;
};

}  // namespace tv
