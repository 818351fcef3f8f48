// A channel drawn into the board's planes (the board's stand-in without hardware): the graphics,
// the grids and the window states as the program has them, the signal displays of the waveform
// display, and a channel showing a known ramp. The display flags of every signal are put back
// when a test ends, since the next test's picture depends on them.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "core/options.h"
#include "display/disp_lookup_table.h"
#include "display/display_manager.h"
#include "display/frame_buffer.h"
#include "display/scope_graphics.h"
#include "display/screen_coords.h"
#include "display/signal_display.h"
#include "drivers/display_requests.h"
#include "platform/device/mmio.h"
#include "signals/scope_signal.h"
#include "signals/signal_analysis_record.h"
#include "signals/signal_mgr.h"
#include "signals/window_sig.h"
#include "sim/display_board.h"
#include "testing/shown_record.h"

namespace display_test {

constexpr int32_t kPoints = 1000;
constexpr uint16_t kWaveformBits = 0xFFF;

struct Grids : cWindowSigNeighbours {
  sScreenRect GridRect(int32_t id, int32_t window) override {
    return GetSignalGridRect(id, window);
  }
};

class SignalDrawFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    hw = g_HwPresent.load();
    g_HwPresent = 0;
    for (int32_t id = 0; id < kSignalCount; ++id)
      for (int32_t w = 0; w < 2; ++w) flags[id][w] = DisplayFlags(id, w);
    ASSERT_TRUE(CreateGraphics(0, 0, 500, 400));
    // The simulated board's model over the stand-in window, as the program has it.
    uint8_t* window = DisplayWindowStandIn();
    ASSERT_NE(window, nullptr);
    // Every test starts on a blank screen: the stand-in outlives the tests.
    std::memset(window, 0, kDisplayWindowSize);
    boardWindow =
        plat::mmio::AddWindow(window, kDisplayWindowSize,
                              std::make_shared<sim::cDisplayBoard>(std::span<std::byte>(
                                  reinterpret_cast<std::byte*>(window), kDisplayWindowSize)));
    ComputeGridLayouts(0, 0, 500, 400);
    ApplyGridLayout();
    BuildClipTables();
    InstallWindowSigNeighbours(std::make_unique<Grids>());
    InstallSignalDisplayFactory(std::make_unique<cWaveformSignalDisplayFactory>());
    EnsureSignalMgr(sSignalMgrConfig());
    EnableSimulatedData();
    s = Channel(0);
  }
  void TearDown() override {
    DeleteSignalMgr();
    for (auto& r : g_SignalAnalysis) r = sSignalAnalysisRecord();
    DrawnSignals().Clear();
    RedrawSignals().Clear();
    UpdatedSignals().Clear();
    ErasedSignals().Clear();
    InstallSignalDisplayFactory(nullptr);
    InstallWindowSigNeighbours(nullptr);
    plat::mmio::RemoveWindow(boardWindow);
    DeleteGraphics();
    for (int32_t id = 0; id < kSignalCount; ++id)
      for (int32_t w = 0; w < 2; ++w) SetDisplayFlags(id, w, flags[id][w]);
    g_HwPresent = hw;
  }
  // A channel with a ramp of 2 codes a sample over 1 ms at 1 us, 8 V over the grid.
  cScopeSignal* Channel(int32_t id) {
    cScopeSignal* c = g_pSignalMgr->Signal(id);
    record = vantor::testing::ShowRecord(
        *c, kPoints, [](int32_t i) { return static_cast<int16_t>(2 * i - kPoints); });
    EXPECT_NE(record, nullptr);
    c->RecreateDisplay();
    return c;
  }
  static int32_t TracePixels(int32_t x0, int32_t x1) {
    int32_t n = 0;
    for (int32_t x = x0; x <= x1; ++x)
      for (int32_t y = 0; y <= 400; ++y)
        n += (g_pDisplayFrameBuffer->Word(x, y) & kWaveformBits) != 0;
    return n;
  }
  uint32_t flags[kSignalCount][2] = {};
  int32_t hw = 1;
  uint32_t boardWindow = 0;
  cScopeSignal* s = nullptr;
  int16_t* record = nullptr;
};

}  // namespace display_test
