// One grid (graticule) of the waveform area in screen coordinates: pixel columns and rows of the
// area counted from its top-left corner, rows growing downwards (bottom > top).
#pragma once
#include <cstdint>

struct sScreenRect {
  int16_t bottom = 0;
  int16_t top = 0;
  int16_t left = 0;
  int16_t right = 0;
  float cy = 0.0f;  // centre row
  float cx = 0.0f;  // centre column
};
