// Puts the scope palette's display colours back as they were when the guard was made, so that
// a test may colour them freely.
#pragma once
#include <cstdint>

#include "settings/palette.h"

namespace gui_test {

class PaletteGuard {
 public:
  PaletteGuard() {
    for (int32_t i = 0; i < kDisplayColourCount; ++i) saved_[i] = g_ScopePalette.GetColor(i);
  }
  ~PaletteGuard() {
    for (int32_t i = 0; i < kDisplayColourCount; ++i) g_ScopePalette.SetColor(i, saved_[i]);
  }
  PaletteGuard(const PaletteGuard&) = delete;
  PaletteGuard& operator=(const PaletteGuard&) = delete;

 private:
  RgbColour saved_[kDisplayColourCount];
};

}  // namespace gui_test
