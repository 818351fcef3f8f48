#include "hardware/memctl/quillon_util.h"

#include <cstdio>

#include "core/contract.h"

namespace {

cQuillonUtil g_util;

cContract<cQuillonChipServices> g_services;

void SetText(char* text, const char* s) {
  if (text) std::snprintf(text, kQuillonTextSize, "%s", s);
}

bool ValidSlot(int32_t slot) { return slot >= 0 && slot < kQuillonSlotCount; }

}  // namespace

cQuillonUtil* const g_pQuillonUtil = &g_util;

const char* QuillonChipName(int32_t slot) {
  static const char* const kNames[kQuillonSlotCount] = {"QUILLON_A1", "QUILLON_A2", "QUILLON_A3",
                                                        "QUILLON_A4", "QUILLON_D1", "QUILLON_D2"};
  return ValidSlot(slot) ? kNames[slot] : "";
}

cQuillonChipServices& QuillonChipServices() { return g_services.Get(); }
void InstallQuillonChipServices(std::unique_ptr<cQuillonChipServices> impl) {
  g_services.Install(std::move(impl));
}

bool cQuillonUtil::RunAcquisition(int32_t autoTrigger, int32_t cancelable, char* text,
                                  int32_t triggered) {
  cQuillonChipServices& s = QuillonChipServices();
  if (!s.ChipsUsable()) {
    SetText(text, "Can't Run Acq on Fake Quillons");
    return false;
  }
  SetText(text, "");
  if (!s.ClocksRunning()) {
    SetText(text, "ADC Clocks are not running");
    return false;
  }
  s.StartAcquisition(autoTrigger, triggered);
  for (uint32_t i = 0; i < kQuillonAcqPollLimit; ++i) {
    if (s.IsDone(s.ReadStatus())) return true;
    if (cancelable && s.CancelRequested()) {
      s.AbortAcquisition();
      SetText(text, "Acq canceled");
      return false;
    }
  }
  s.AbortAcquisition();
  SetText(text, "Timeout, acq too long");
  return false;
}

bool cQuillonUtil::ReadCaptureActivity(int32_t slot, uint32_t* word) {
  return ValidSlot(slot) && word && QuillonChipServices().ReadCaptureActivity(slot, word);
}

bool cQuillonUtil::ReadReadoutActivity(int32_t slot, uint32_t* word) {
  return ValidSlot(slot) && word && QuillonChipServices().ReadReadoutActivity(slot, word);
}

int32_t cQuillonSingleShot::RunMemCtlAcquisition(int32_t autoTrigger, int32_t cancelable, void*,
                                                 int32_t triggered) {
  char text[kQuillonTextSize];
  return g_util.RunAcquisition(autoTrigger, cancelable, text, triggered) ? 1 : 0;
}

void InstallQuillonServices() {
  InstallSingleShotNeighbours(std::make_unique<cQuillonSingleShot>());
}
