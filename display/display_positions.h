// The horizontal position records of the analog display iterators: each reads the screen column
// of its current point and steps to the next. Evenly spaced samples step a fixed-point column
// (21 fraction bits); functions that keep their full resolution step a double; samples with their
// own time codes place each point at its code (a code of 0 stands for a sample without a time,
// which has no column: -999).
#pragma once
#include <cstdint>

constexpr int32_t kNoColumn = -999;
constexpr int32_t kImplXFractionBits = 21;

struct sImplXPos {
  int32_t step = 0;
  uint32_t position = 0;  // fixed point, kImplXFractionBits fraction bits

  int32_t GetX() const { return static_cast<int32_t>(position >> kImplXFractionBits); }
  int32_t Step() {
    position += static_cast<uint32_t>(step);  // wraps around as the column register does
    return step;
  }
};

struct sDoubleXPos {
  double x = 0.0;
  double dx = 0.0;  // per sample

  int32_t GetX() const { return static_cast<int32_t>(x); }
  void Step() { x += dx; }
};

struct sExplXPos {
  const uint16_t* code = nullptr;  // the current sample's time code
  double x = 0.0;
  double dx = 0.0;
  double scale = 0.0;  // screen units per time-code unit

  int32_t GetX() const {
    return *code == 0 ? kNoColumn : static_cast<int32_t>(*code * scale + x);
  }
  const uint16_t* Step() {
    ++code;
    x += dx;
    return code;
  }
};
