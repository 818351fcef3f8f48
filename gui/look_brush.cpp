/*
 * Turns a look into drawing-context settings and a background brush. ApplyLook picks the colours
 * by mode and, for the pattern look, takes the brush from a cPatternBrush, which caches it and
 * rebuilds it when the palette changes.
 */
#include "gui/look_brush.h"

#include "gui/scope_bitmap.h"
#include "gui/scope_palette_dc.h"
#include "settings/palette.h"

namespace {
// The colour whose brightness chooses the text of the pattern and solid looks, and the texts.
constexpr int32_t kBrightnessColour = 32;
constexpr int32_t kTextOnBright = 0;
constexpr int32_t kTextOnDark = 19;
}  // namespace

int32_t LookTextColour() {
  return g_ScopePalette.IsBright(kBrightnessColour) ? kTextOnBright : kTextOnDark;
}

cPatternBrush::cPatternBrush(uint32_t resource) : resource_(resource) {}

cPatternBrush::~cPatternBrush() { Free(); }

void cPatternBrush::Free() {
  if (brush_) ui::DeleteObject(brush_);
  brush_ = nullptr;
  bitmap_.reset();
}

// The brush stays owned by this object, so callers must not delete it. A handle from an earlier
// call is dead after a rebuild or Free, so it should be fetched again for each use.
HBRUSH cPatternBrush::Get() {
  bool rebuild = false;
  if (!bitmap_) {
    bitmap_ = std::make_unique<CScopeBitmap>();
    bitmap_->LoadResource(resource_);
    rebuild = true;
  } else if (bitmap_->Reload(false, false)) {
    rebuild = true;  // a colour of the pattern changed
  }
  if (rebuild) {
    // The old brush goes first, or its handle would leak at each palette change.
    if (brush_) ui::DeleteObject(brush_);
    brush_ = MakeTwoColourPatternBrush(*bitmap_);
  }
  return brush_;
}

HBRUSH ApplyLook(HDC dc, const sLook& look) {
  if (!dc) return nullptr;
  SelectPaletteIntoDC(dc);
  int32_t text = look.text, back = look.back;
  HBRUSH brush;
  switch (look.mode) {
    case kLookPattern:
      text = LookTextColour();
      brush = look.pattern ? look.pattern->Get() : nullptr;
      // Transparent mode lets the pattern show between the letters; an opaque background would
      // paint a plain box behind the text.
      dc->SetBkMode(TRANSPARENT);
      break;
    case kLookSolid:
      text = LookTextColour();
      // The text background equals the brush colour, so the text cells merge with the area around
      // them.
      back = look.solid;
      brush = PaletteBrush(look.solid);
      dc->SetBkMode(OPAQUE);
      break;
    // Any other mode is drawn as the opaque look, with the three palette indexes taken from the
    // look itself.
    default:
      brush = PaletteBrush(look.brush);
      dc->SetBkMode(OPAQUE);
      break;
  }
  dc->SetTextColor(PaletteColorRef(text));
  dc->SetBkColor(PaletteColorRef(back));
  return brush;
}
