// What the decoder tests share: a graphics layer with the board's font metrics whose primitives
// write down every pixel and character, a signal whose window maps one microsecond to one
// column with its base line on row 200, and bit lists built from frames.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "analysis/serial/serial_analysis_params.h"
#include "measure/serial_bit.h"
#include "display/scope_graphics.h"
#include "display/screen_coords.h"
#include "display/tests/board_font_graphics.h"
#include "signals/scope_signal.h"
#include "signals/signal_mgr.h"
#include "signals/window_sig.h"

namespace serial_test {

constexpr double kMicro = 1e-6;
constexpr int32_t kAreaRight = 500;
constexpr int32_t kAreaBottom = 400;
constexpr int32_t kBaseRow = 200;
constexpr int32_t kCharAdvance = 8;  // font 0: 7 columns and one between characters

struct sDrawnText {
  int32_t x = 0;
  int32_t y = 0;
  std::string text;
};

// Primitives that keep the pixels and texts drawn.
class cRecorder : public cNullPrimitives {
 public:
  std::set<std::pair<int32_t, int32_t>> pixels;
  std::vector<sDrawnText> texts;
  int32_t starts = 0, ends = 0;

  bool Has(int32_t x, int32_t y) const { return pixels.count({x, y}) != 0; }
  // The column's pixels between two rows, inclusive.
  int32_t CountInColumn(int32_t x, int32_t y0, int32_t y1) const {
    int32_t n = 0;
    for (int32_t y = y0; y <= y1; ++y) n += Has(x, y);
    return n;
  }
  std::vector<std::string> Texts() const {
    std::vector<std::string> out;
    for (const sDrawnText& t : texts) out.push_back(t.text);
    return out;
  }
  void Clear() {
    pixels.clear();
    texts.clear();
  }

  void Pixel(int32_t x, int32_t y) override { pixels.insert({x, y}); }
  void DrawChar(int32_t, int32_t code, int32_t x, int32_t y) override {
    if (!texts.empty() && texts.back().y == y &&
        texts.back().x + kCharAdvance * static_cast<int32_t>(texts.back().text.size()) == x)
      texts.back().text += static_cast<char>(code);
    else
      texts.push_back({x, y, std::string(1, static_cast<char>(code))});
  }
  void StartSignal() override { ++starts; }
  void End() override { ++ends; }
};

// A graphics layer with the board's two fonts (7 x 9 offset -2, 11 x 13 offset -3) handing out
// the recorder.
class cRecordingGraphics : public cBoardFontGraphics {
 public:
  cRecordingGraphics() : cBoardFontGraphics(recorder) {}
  cRecorder recorder;
  int32_t smallHeight = 9;
  int32_t FontHeight(int32_t font) override { return font == 1 ? 13 : smallHeight; }
};

// Signal 0 in one grid of 500 x 400, its window from 0 to 500 microseconds at one microsecond a
// column, its reference level (0 V, 8 V over the grid) on row 200.
class DecodeTest : public ::testing::Test {
 protected:
  struct Grids : cWindowSigNeighbours {
    sScreenRect GridRect(int32_t id, int32_t window) override {
      return GetSignalGridRect(id, window);
    }
  };
  void SetUp() override {
    EnsureSignalMgr(sSignalMgrConfig());
    ComputeGridLayouts(0, 0, kAreaRight, kAreaBottom);
    ApplyGridLayout();
    InstallWindowSigNeighbours(std::make_unique<Grids>());
    signal = g_pSignalMgr->Signal(0);
    signal->SetCurrentContext(0);
    signal->SetVerticalRange(8.0, 0);
    signal->SetVerticalCentre(0.0, 0);
    signal->SetReferenceLevel(0.0, 0);
    signal->GetWindowSig(0)->UpdateY();
    SetWindow(0.0, kAreaRight * kMicro, kMicro);
    SerialAnalysisParams() = sSerialAnalysisParams();
  }
  void TearDown() override {
    SerialAnalysisParams() = sSerialAnalysisParams();
    InstallWindowSigNeighbours(nullptr);
    DeleteSignalMgr();
  }
  // A waveform area `right` columns wide; the window spans it at `pixelsPerMicro` columns a
  // microsecond from `startMicro` on.
  void UseScreen(int32_t right, double pixelsPerMicro, double startMicro = 0.0) {
    ComputeGridLayouts(0, 0, right, kAreaBottom);
    ApplyGridLayout();
    const double tpp = kMicro / pixelsPerMicro;
    SetWindow(startMicro * kMicro, startMicro * kMicro + right * tpp, tpp);
  }
  void SetWindow(double start, double end, double timePerPixel) {
    sXWindowBlock& x = signal->GetWindowSig(0)->X().attribute;
    x.leftEdge = start;
    x.rightEdge = end;
    x.timePerPixel = timePerPixel;
  }
  cRecorder& Drawn() { return graphics.recorder; }

  cScopeSignal* signal = nullptr;
  cRecordingGraphics graphics;
};

// Bits from a string of '0' and '1' (other characters skipped), one every `spacing`
// microseconds from `start`, the first marked as a frame's first bit and the last as its last.
inline std::vector<sSerialBit> Frame(const std::string& digits, double start, double spacing,
                                     bool firstMarker = true, bool lastMarker = true) {
  std::vector<sSerialBit> bits;
  for (char c : digits) {
    if (c != '0' && c != '1') continue;
    sSerialBit b;
    b.time = (start + spacing * static_cast<double>(bits.size())) * kMicro;
    b.bit = c == '1';
    bits.push_back(b);
  }
  if (!bits.empty() && firstMarker) bits.front().marker = kFrameFirstBit;
  if (!bits.empty() && lastMarker) bits.back().marker = kFrameLastBit;
  return bits;
}

inline std::string Binary(uint32_t value, int32_t bits) {
  std::string s;
  for (int32_t b = bits - 1; b >= 0; --b) s += (value >> b) & 1u ? '1' : '0';
  return s;
}

}  // namespace serial_test
