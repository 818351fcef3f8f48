#include "analysis/masks/mask_drawing.h"

#include <algorithm>
#include <vector>

#include "analysis/masks/mask_editor.h"
#include "analysis/masks/mask_regions.h"
#include "analysis/masks/mask_settings_ids.h"
#include "display/mask_plane.h"
#include "display/scope_graphics.h"
#include "display/screen_coords.h"
#include "math/window_geometry.h"
#include "settings/control_values.h"

namespace mask_drawing {

// The cells of the region map the picture is made in (the database's cells are pixels of the
// frame from its top-left corner).
constexpr int32_t kCellColumns = 600, kCellRows = 360;
constexpr int32_t kFirstChannel = 0;

// The picture, row by row over the frame; empty while there is none.
std::vector<uint16_t> g_picture;
// The source's window the picture was made for.
sWindowGeometry g_madeFor;
int32_t g_madeForSource = -1;
uint32_t g_lastEditsDrawn = 0;

bool SameWindow(const sWindowGeometry& a, const sWindowGeometry& b) {
  return a.leftTime == b.leftTime && a.rightTime == b.rightTime && a.verticalCentre == b.verticalCentre &&
         a.verticalSpan == b.verticalSpan && a.left == b.left && a.right == b.right && a.top == b.top &&
         a.bottom == b.bottom;
}

}  // namespace mask_drawing

const uint16_t* MaskPlaneMap(int32_t* stride, int32_t* rows) {
  using mask_drawing::g_picture;
  *stride = g_picture.empty() ? 0 : kFrameColumns;
  *rows = g_picture.empty() ? 0 : kFrameRows;
  return g_picture.empty() ? nullptr : g_picture.data();
}

void DrawMaskOnPlane() {
  using namespace mask_drawing;
  TakeMaskEditorChangeBits();  // the whole picture is made: every pending edit is in it
  int32_t source = GetControlInt(kMaskGroup, kMaskSourceId);
  if (source < 0) source = kFirstChannel;
  sWindowGeometry g;
  if (GetControlInt(kMaskGroup, kMaskTestOnId) == 0 || !WindowGeometryOf(source, &g)) {
    if (!g_picture.empty()) {
      g_picture.clear();
      DrawMaskRegions(source, 0);  // the grid area without the mask
      DrawGrids();
    }
    return;
  }
  g_madeFor = g;
  g_madeForSource = source;
  std::vector<uint16_t> cells(static_cast<size_t>(kCellColumns) * kCellRows, 0);
  BuildMaskRegionMap({cells.data(), kCellColumns, kCellRows}, MaskScalingFromSettings(), g);
  g_picture.assign(static_cast<size_t>(kFrameColumns) * kFrameRows, 0);
  const int32_t columns = std::min(kCellColumns, kFrameColumns);
  const int32_t rows = std::min(kCellRows, kFrameRows);
  for (int32_t x = 0; x < columns; ++x)
    for (int32_t y = 0; y < rows; ++y)
      g_picture[static_cast<size_t>(y) * kFrameColumns + x] =
          cells[static_cast<size_t>(x) * kCellRows + y];
  DrawMaskRegions(source, 0);
  DrawGrids();
}

uint32_t DrawMaskEdits() {
  const uint32_t bits = TakeMaskEditorChangeBits();
  if (bits == 0) return 0;
  mask_drawing::g_lastEditsDrawn = bits;
  DrawMaskOnPlane();
  return bits;
}

uint32_t LastMaskEditsDrawn() { return mask_drawing::g_lastEditsDrawn; }

void RedrawMaskIfMoved() {
  using namespace mask_drawing;
  if (g_picture.empty()) return;
  int32_t source = GetControlInt(kMaskGroup, kMaskSourceId);
  if (source < 0) source = kFirstChannel;
  sWindowGeometry g;
  if (WindowGeometryOf(source, &g) && source == g_madeForSource && SameWindow(g, g_madeFor)) return;
  DrawMaskOnPlane();
}
