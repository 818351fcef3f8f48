#include "hardware/memctl/quillon_util.h"

#include <cstdio>

#include "settings/single_shot.h"

namespace {

cQuillonUtil g_util;

const sQuillonChipServices kNoChips{
    [] { return false; },
    [] { return false; },
    [](int32_t, int32_t) {},
    []() -> uint32_t { return 0; },
    [](uint32_t) { return false; },
    [] {},
    [] { return false; },
    [](int32_t, int32_t, uint16_t*) { return false; },
    [](int32_t, uint32_t*) { return false; },
    [](int32_t, uint32_t*) { return false; },
    [](int32_t) { return false; },
};
sQuillonChipServices g_services = kNoChips;

void SetText(char* text, const char* s) {
  if (text) std::snprintf(text, kQuillonTextSize, "%s", s);
}

bool ValidSlot(int32_t slot) { return slot >= 0 && slot < kQuillonSlotCount; }

// The settings model's single-shot services call the memory controller through a pointer whose
// form follows the settings code; both forms run the same acquisition.
int32_t RunForSettings(int32_t autoTrigger, int32_t cancelable, int32_t triggered) {
  char text[kQuillonTextSize];
  return g_util.RunAcquisition(autoTrigger, cancelable, text, triggered) ? 1 : 0;
}
[[maybe_unused]] void Assign(void (*&slot)()) {
  slot = [] { RunForSettings(1, 0, 1); };
}
[[maybe_unused]] void Assign(int32_t (*&slot)(int32_t, int32_t, void*, int32_t)) {
  slot = [](int32_t a, int32_t b, void*, int32_t d) { return RunForSettings(a, b, d); };
}

}  // namespace

cQuillonUtil* const g_pQuillonUtil = &g_util;

const char* QuillonChipName(int32_t slot) {
  static const char* const kNames[kQuillonSlotCount] = {"QUILLON_A1", "QUILLON_A2", "QUILLON_A3",
                                                        "QUILLON_A4", "QUILLON_D1", "QUILLON_D2"};
  return ValidSlot(slot) ? kNames[slot] : "";
}

sQuillonChipServices& QuillonChipServices() { return g_services; }
void ResetQuillonChipServices() { g_services = kNoChips; }

bool cQuillonUtil::RunAcquisition(int32_t autoTrigger, int32_t cancelable, char* text,
                                  int32_t triggered) {
  const sQuillonChipServices& s = g_services;
  if (!s.chipsUsable()) {
    SetText(text, "Can't Run Acq on Fake Quillons");
    return false;
  }
  SetText(text, "");
  if (!s.clocksRunning()) {
    SetText(text, "ADC Clocks are not running");
    return false;
  }
  s.startAcquisition(autoTrigger, triggered);
  for (uint32_t i = 0; i < kQuillonAcqPollLimit; ++i) {
    if (s.isDone(s.readStatus())) return true;
    if (cancelable && s.cancelRequested()) {
      s.abortAcquisition();
      SetText(text, "Acq canceled");
      return false;
    }
  }
  s.abortAcquisition();
  SetText(text, "Timeout, acq too long");
  return false;
}

bool cQuillonUtil::ReadCaptureActivity(int32_t slot, uint32_t* word) {
  return ValidSlot(slot) && word && g_services.readCaptureActivity(slot, word);
}

bool cQuillonUtil::ReadReadoutActivity(int32_t slot, uint32_t* word) {
  return ValidSlot(slot) && word && g_services.readReadoutActivity(slot, word);
}

void InstallQuillonServices() { Assign(SingleShotNeighbours().runMemCtlAcquisition); }
