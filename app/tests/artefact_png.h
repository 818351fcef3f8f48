// The pictures the program's tests keep in the build tree (VANTOR_ARTEFACTS, see app/CMakeLists.txt)
// for a person to look at: nothing is kept where the tests are built without it.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/ui/gfx_png.h"

namespace vantor::testing {

// Writes `png` as the artefact `name`.
inline void KeepArtefact(const std::string& name, const std::vector<uint8_t>& png) {
#ifdef VANTOR_ARTEFACTS
  if (FILE* f = std::fopen((std::string(VANTOR_ARTEFACTS) + "/" + name).c_str(), "wb")) {
    std::fwrite(png.data(), 1, png.size(), f);
    std::fclose(f);
  }
#else
  (void)name;
  (void)png;
#endif
}

// The surface as the PNG artefact `name`.
inline void KeepPng(const std::string& name, const gfx::Surface& surface) {
#ifdef VANTOR_ARTEFACTS
  KeepArtefact(name, gfx::EncodePng(surface));
#else
  (void)name;
  (void)surface;
#endif
}

}  // namespace vantor::testing
