// The mask's picture on the grid plane: made for the source's window, and made again by a stopped
// display's redraw only when that window moved (a scale changed while the acquisition rests).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "analysis/masks/mask_drawing.h"
#include "analysis/masks/mask_editor.h"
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
  // The mask on channel 1's screen: X1 at 0 and a unit of 1 ms, mask test on.
  void ShowMask(const std::string& text) {
    Load(text);
    Set(kMaskGroup, kMaskSourceId, 0);
    Set(kMaskGroup, kMaskX1Id, 0.0);
    Set(kMaskGroup, kMaskXDeltaId, 1e-3);
    Set(kMaskGroup, kMaskTestOnId, 1);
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
  ShowMask("MASK_FILE_712XX \"box\" 1 4 0.25 -100 0.5 -100 0.5 100 0.25 100");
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

// The editor's changes reach the picture through its change bits: a selection, a cursor move or a
// refused edit leave the picture as it was made; an edit has it made anew. The window is moved
// first, so that a picture made anew differs from the one before.
TEST_F(MaskDrawing, OnlyTheEditorsChangesDrawTheMaskAgain) {
  EnsureSignalMgr();
  struct Case {
    const char* what;
    int32_t control;
    double value;
    bool drawn;
  } cases[] = {
      {"polygon selected", kMaskEditPolygonId, 1, false},
      {"point selected", kMaskEditPointId, 1, false},
      {"cursor x", kMaskCursorXId, 0.4, false},
      {"cursor y", kMaskCursorYId, 0.3, false},
      {"steps updated", kMaskEditorStepsId, 0, false},
      {"point inserted", kMaskInsertPointId, 0, true},
      {"shifted", kMaskShiftXId, 0.05, true},
      {"polygon deleted", kMaskDeletePolygonId, 0, true},
  };
  for (const Case& c : cases) {
    ShowMask("MASK_FILE_712XX \"Tri\" 1 3 0.2 0.6 0.8 0.6 0.5 0.9");
    Set(kMaskGroup, kMaskEditPolygonId, 1);
    Set(kMaskGroup, kMaskEditPointId, 1);
    Set(kMaskGroup, kMaskCursorXId, 0.5);
    Set(kMaskGroup, kMaskCursorYId, 0.5);
    Set(kMaskGroup, kMaskBeginShiftId, 0);
    SetWindow(1e-3);
    DrawMaskOnPlane();
    const std::vector<uint16_t> first = Picture();
    ASSERT_FALSE(first.empty()) << c.what;
    SetWindow(2e-3);
    Set(kMaskGroup, c.control, c.value);
    EXPECT_EQ(Picture() != first, c.drawn) << c.what;
    EXPECT_EQ(TakeMaskEditorChangeBits(), 0u) << c.what << ": the display took the bits";
    Set(kMaskGroup, kMaskTestOnId, 0);
  }
}

}  // namespace mask_drawing_test
