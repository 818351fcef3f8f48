// For tests: a display window of plain memory with the NVRAM objects made over it, as the
// hardware object makes them over the board's; deleted (and the file store detached) with it.
#pragma once
#include "acquisition/nvram.h"
#include "platform/os/zeroed_memory.h"

class cNvRamTestWindow {
 public:
  cNvRamTestWindow() : bytes_(plat::AllocateZeroed(kNvRamWindowEnd)) {
    CreateDisplayNvRam(bytes_.get());
  }
  ~cNvRamTestWindow() {
    DetachNvRamStore();
    DeleteDisplayNvRam();
  }
  cNvRamTestWindow(const cNvRamTestWindow&) = delete;
  cNvRamTestWindow& operator=(const cNvRamTestWindow&) = delete;

  uint8_t* Window() const { return bytes_.get(); }
  // The 32-bit word at a window offset.
  uint32_t Word(uint32_t offset) const {
    return *reinterpret_cast<const uint32_t*>(bytes_.get() + offset);
  }

 private:
  plat::ZeroedBytes bytes_;
};
