// A measurement that needs a record in a known filter state overrides the signal's filter for
// its duration: interpolated (setting a, not 0) or raw (a = 0), over the whole record. The
// override and the restore each re-filter the record and update the signal's waveform window,
// and leave the signal's change bits as they found them, so the override is not seen as a new
// record. Runs inside the settings bracket, like every filter mode change.
#pragma once
#include <cstdint>

class cScopeSignal;

class cFilterOverride {
 public:
  cFilterOverride(cScopeSignal& signal, int32_t interp);
  ~cFilterOverride();
  cFilterOverride(const cFilterOverride&) = delete;
  cFilterOverride& operator=(const cFilterOverride&) = delete;

 private:
  void Set(int32_t mode, int32_t interp, int32_t argument);
  cScopeSignal& signal_;
  int32_t mode_, interp_, argument_;
};
