// NVRAM on ordinary memory: a stream of cells and a single cell, as the calibration managers keep
// their records behind check bytes.
#pragma once
#include <cstdint>
#include <vector>

#include "acquisition/nvram.h"

namespace fake {

struct NvCells : cNvRamCellStream {
  explicit NvCells(size_t n = 16) : cNvRamCellStream(n), cells(n, 0) {}
  uint8_t ReadCell(size_t k) override { return cells[k]; }
  void WriteCell(size_t k, uint8_t v) override { cells[k] = v; }
  std::vector<uint8_t> cells;
};

struct NvCell : cHwNvRam {
  void Write(uint32_t v) override { value = static_cast<uint8_t>(v); }
  uint8_t Read() override { return value; }
  uint8_t value = 0;
};

}  // namespace fake
