// The geometry of the waveform window a signal is drawn in, as the colour-grade database and the
// waveform histograms read it: the grid's rows and columns (rows grow downwards), the value of a
// row, the highest and lowest values the grid shows, and the x window's times.
#pragma once
#include <cstdint>

struct sWindowGeometry {
  bool verticalRange = false;  // the window state has a usable vertical scale
  bool xInside = false;        // the x window lies inside the signal's data
  bool xy = false;             // a versus signal (display kind 4)
  int32_t bottom = 0;
  int32_t top = 0;
  int32_t left = 0;
  int32_t right = 0;
  double centreRow = 0.0;
  double valuePerRow = 0.0;  // negative while values grow upwards
  double verticalCentre = 0.0;
  double verticalSpan = 0.0;
  double highest = 0.0;
  double lowest = 0.0;
  int32_t verticalExponent = 0;
  double leftTime = 0.0;
  double rightTime = 0.0;
  double timePerColumn = 0.0;
  double firstSampleTime = 0.0;
  int32_t firstColumn = 0;  // an XY signal's first and last drawn columns
  int32_t lastColumn = 0;
  double horizontalPosition = 0.0;
  double horizontalSpan = 0.0;
  int32_t horizontalExponent = 0;
};

// The geometry of signal `id` in the first waveform window; false without the signal or its
// window state.
bool WindowGeometryOf(int32_t id, sWindowGeometry* g);
