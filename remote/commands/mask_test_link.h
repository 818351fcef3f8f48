// What the mask-test commands need of the mask test, which stands above the command set: the
// loaded mask (whether there is one, its title, its regions), the running flag, the mask files
// and the failure counters. The mask test installs its answers at start-up; until then the mask
// is the one the setups carry (settings/mask_polygons.h), nothing runs, no file is read or
// written, and every counter is unavailable.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

class cMaskTestNeighbours {
 public:
  virtual ~cMaskTestNeighbours() = default;
  // A mask has been loaded or created.
  virtual bool IsMaskLoaded();
  // The loaded mask's title, and its replacement (the save upper-cases it).
  virtual std::string MaskTitle();
  virtual void SetMaskTitle(const std::string& title);
  // The number of valid regions of the mask.
  virtual int32_t RegionCount();
  virtual bool IsRunning() { return false; }
  // Loads the mask file as the current mask (failures are the mask test's messages).
  virtual void OpenMaskFile(const std::string&) {}
  // Writes the loaded mask as a mask file.
  virtual void SaveMaskFile(const std::string&) {}
  // Counter `type` of the mask test (81 waveforms tested, 82 failed waveforms, 84 + n failures in
  // region n) as a reply shows it; "9.99999E+37" without a value.
  virtual std::string QueryMaskCounter(int32_t type);
};
cMaskTestNeighbours& MaskTestNeighbours();  // never null
void InstallMaskTestNeighbours(std::unique_ptr<cMaskTestNeighbours> impl);
