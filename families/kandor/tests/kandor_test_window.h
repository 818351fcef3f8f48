// A Kandor register window over zeroed memory (pages cost nothing until touched), read back by
// offset, and the register map made over it for one test.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/instrument_info.h"
#include "families/kandor/kandor_regs.h"

namespace kandor_test {

// Makes `model` the instrument's model (0 puts the model without a board back).
inline void SelectModel(int32_t model) {
  g_InstrumentInfo.SetForcedModelId(model);
  g_InstrumentInfo.SelectModel();
}

struct Window {
  Window() : bytes(static_cast<uint8_t*>(std::calloc(Kandor::kWindowBytes, 1))) {}
  ~Window() { std::free(bytes); }
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  template <class T>
  T At(uint32_t offset) const {
    T v;
    std::memcpy(&v, bytes + offset, sizeof v);
    return v;
  }
  uint32_t U32(uint32_t offset) const { return At<uint32_t>(offset); }
  uint16_t U16(uint32_t offset) const { return At<uint16_t>(offset); }
  uint8_t* bytes;
};

// The register map over an acquisition window (or none) and a display window.
struct Map {
  Map(int32_t revision, bool withAcquisition = true, bool monolTimer = false) {
    Kandor::sKandorWindows w;
    w.acquisition = withAcquisition ? acq.bytes : nullptr;
    w.display = display.bytes;
    w.monolTimer = monolTimer;
    Kandor::CreateRegisterMap(w, revision);
  }
  ~Map() { Kandor::DeleteRegisterMap(); }
  uint8_t* Base() { return acq.bytes; }
  Window acq, display;
};

}  // namespace kandor_test
