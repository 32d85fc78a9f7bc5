/*
 * Reads and sets one volume value, either through the first mixer device or through a library
 * loaded with dlopen. The constructor settles the route: for the mixer it opens device 0 and looks
 * up the channel count and control ids that later calls use, while for the library it stops at
 * once. On the library route each get or set loads the library, calls one symbol and releases it
 * again. A failed step gives 0 or false.
 */
#include "audio/output_volume.h"

#include <dlfcn.h>
#include <unistd.h>

#include <vector>

namespace tv {

namespace {

class CDlLibrary : public ILoadedLibrary {
 public:
  explicit CDlLibrary(void* handle) : m_handle(handle) {}
  ~CDlLibrary() override { dlclose(m_handle); }
  void* Symbol(const char* name) override { return dlsym(m_handle, name); }

 private:
  void* m_handle;
};

}  // namespace

CDlLibraryLoader::CDlLibraryLoader(std::string folder) : m_folder(std::move(folder)) {}

std::string CDlLibraryLoader::ProgramFolder() {
  // readlink adds no terminating zero, so the string is built from the returned length;
  // /opt/tv/app gives /opt/tv. The empty string returned on failure makes Load refuse every name.
  char buf[4096];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return std::string();
  std::string path(buf, size_t(n));
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::unique_ptr<ILoadedLibrary> CDlLibraryLoader::Load(const std::string& fileName) {
  // A plain file name inside our folder; anything with a path in it is refused.
  if (m_folder.empty() || fileName.empty() || fileName.find('/') != std::string::npos)
    return nullptr;
  const std::string path = m_folder + "/" + fileName;
  // RTLD_NOW makes unresolved symbols fail here instead of at the first call, and RTLD_LOCAL keeps
  // the library's symbols from satisfying those of libraries loaded later.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) return nullptr;
  return std::make_unique<CDlLibrary>(handle);
}

COutputVolume::COutputVolume(uint32_t componentType, IMixerSystem& system,
                             ILibraryLoader& loader, Way way)
    : m_loader(loader), m_bUseLibrary(way == Way::Library) {
  if (m_bUseLibrary) return;
  m_device = system.DeviceCount() > 0 ? system.OpenDevice(0) : nullptr;
  m_bLastResult = m_device != nullptr;
  if (!m_bLastResult) return;
  MixerLine line;
  m_bLastResult = m_device->GetLineByComponentType(componentType, line);
  if (!m_bLastResult) return;
  m_cChannels = line.cChannels;
  // The controls are those of line 0: the master output on every backend.
  MixerControl control;
  m_bLastResult = m_device->GetControlByType(0, MIXERCONTROL_CONTROLTYPE_VOLUME, control);
  if (!m_bLastResult) return;
  m_dwVolumeControlId = control.dwControlID;
  // Set before the mute lookup, so a mixer without a mute control still has a usable volume and
  // only LastResult shows the failure.
  m_bHasVolumeControl = true;
  m_bLastResult = m_device->GetControlByType(0, MIXERCONTROL_CONTROLTYPE_MUTE, control);
  if (!m_bLastResult) return;
  m_dwMuteControlId = control.dwControlID;
}

uint32_t COutputVolume::GetOutputVolume() {
  // Failure is assumed first, so the early returns below need not set the flag.
  m_bReadFailed = true;
  if (m_bUseLibrary) return GetThroughLibrary();
  if (!m_device || !m_bHasVolumeControl) return 0;
  std::vector<uint32_t> values;
  m_bLastResult = m_device->GetControlValues(m_dwVolumeControlId, m_cChannels, 0, values);
  if (!m_bLastResult || values.empty()) return 0;
  m_bReadFailed = false;
  return values[0] > 65535 ? 65535 : values[0];
}

bool COutputVolume::SetOutputVolume(uint32_t value) {
  if (m_bWritesHeld) return false;
  if (m_bUseLibrary) return SetThroughLibrary(value);
  if (!m_device || !m_bHasVolumeControl) return false;
  if (value < MIXER_MINIMUM) value = MIXER_MINIMUM;
  if (value > 65535) value = 65535;
  m_bLastResult = m_device->SetControlValues(m_dwVolumeControlId, 1, 0, {value});
  return m_bLastResult;
}

uint32_t COutputVolume::GetThroughLibrary() {
  // This local owner keeps the library mapped while getVolume runs; the function pointer dies with
  // it.
  std::unique_ptr<ILoadedLibrary> library = m_loader.Load(OUTPUT_VOLUME_LIBRARY);
  if (!library) return 0;
  auto getVolume = reinterpret_cast<GetVolumeFn>(library->Symbol("GetVolume"));
  if (!getVolume) return 0;
  const float f = getVolume();
  m_bReadFailed = !(f >= 0.0f || f < 0.0f);  // not a number: nothing was read
  // Zero reads as 2000, the counterpart of SetThroughLibrary, which sends 2000 and below as 0.0.
  // In between, 0.5 gives 32765.
  if (f <= 0.0f) return MIXER_MINIMUM;
  if (f >= 1.0f) return 65535;
  if (!(f > 0.0f)) return 0;  // not a number
  // The library's scale is 10 × 6553 = 65530.
  return uint32_t(double(f) * 10 * 6553);
}

bool COutputVolume::SetThroughLibrary(uint32_t value) {
  std::unique_ptr<ILoadedLibrary> library = m_loader.Load(OUTPUT_VOLUME_LIBRARY);
  if (!library) return false;
  auto setVolume = reinterpret_cast<SetVolumeFn>(library->Symbol("SetVolume"));
  if (!setVolume) return false;
  float f;
  if (value <= MIXER_MINIMUM)
    f = 0.0f;
  else if (value >= 65535)
    f = 1.0f;
  else
    f = float(value) * (1.0f / 65535.0f);
  setVolume(f);
  return true;
}

}  // namespace tv
