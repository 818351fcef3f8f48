// The mask's picture on the grid plane: made for the source's window, and made again by a stopped
// display's redraw only when that window moved (a scale changed while the acquisition rests).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "analysis/masks/mask_drawing.h"
#include "analysis/masks/mask_settings_ids.h"
#include "analysis/masks/tests/mask_test_fixture.h"
#include "display/mask_plane.h"
#include "signals/scope_signal.h"
#include "signals/signal_mgr.h"
#include "signals/window_sig.h"

namespace mask_drawing_test {

using mask_test_kit::MaskTest;

class MaskDrawing : public MaskTest {
 protected:
  static std::vector<uint16_t> Picture() {
    int32_t stride = 0, rows = 0;
    const uint16_t* map = MaskPlaneMap(&stride, &rows);
    if (map == nullptr) return {};
    return std::vector<uint16_t>(map, map + static_cast<size_t>(stride) * rows);
  }
  // The mask source's window spans `seconds` from 0 (the source control may have kept another
  // channel than the one asked for: the picture is made for the one it holds).
  static void SetWindow(double seconds) {
    const int32_t source = std::max(0, GetControlInt(kMaskGroup, kMaskSourceId));
    sXWindow& x = g_pSignalMgr->Signal(source)->GetWindowSig(0)->X();
    x.status = kWindowValid;
    x.attribute.leftEdge = 0.0;
    x.attribute.rightEdge = seconds;
    x.attribute.timePerPixel = seconds / 500.0;
  }
};

TEST_F(MaskDrawing, AStoppedRedrawMakesThePictureAgainOnlyWhenTheWindowMoved) {
  EnsureSignalMgr();
  ASSERT_NE(g_pSignalMgr->Signal(0)->GetWindowSig(0), nullptr);
  Load("MASK_FILE_712XX \"box\" 1 4 0.25 -100 0.5 -100 0.5 100 0.25 100");
  Set(kMaskGroup, kMaskSourceId, 0);
  Set(kMaskGroup, kMaskX1Id, 0.0);
  Set(kMaskGroup, kMaskXDeltaId, 1e-3);
  Set(kMaskGroup, kMaskTestOnId, 1);
  SetWindow(1e-3);
  DrawMaskOnPlane();
  const std::vector<uint16_t> first = Picture();
  ASSERT_FALSE(first.empty());
  // The same window: the picture stays as it was made.
  RedrawMaskIfMoved();
  EXPECT_EQ(Picture(), first);
  // Twice the time on screen: the band of the mask is drawn half as wide, further left.
  SetWindow(2e-3);
  RedrawMaskIfMoved();
  const std::vector<uint16_t> moved = Picture();
  ASSERT_FALSE(moved.empty());
  EXPECT_NE(moved, first);
  auto covered = [](const std::vector<uint16_t>& p) {
    size_t n = 0;
    for (uint16_t v : p) n += v != 0 ? 1 : 0;
    return n;
  };
  EXPECT_LT(covered(moved), covered(first));
  // Mask test off: the picture goes.
  Set(kMaskGroup, kMaskTestOnId, 0);
  DrawMaskOnPlane();
  EXPECT_TRUE(Picture().empty());
}

}  // namespace mask_drawing_test
