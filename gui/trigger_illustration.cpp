// The trigger setup dialog's illustration of the trigger condition and its slope and polarity
// images. The images draw sources with palette entries 45-49; the dialog recolours those entries
// to the colours of the chosen sources instead of loading other images.
#include <cstdint>

#include "core/instrument_info.h"
#include "display/display_manager.h"
#include "gui/scope_controls.h"
#include "gui/scope_palette_dc.h"
#include "gui/scope_picture.h"
#include "gui/trigger_dlg.h"
#include "settings/control_values.h"
#include "settings/palette.h"
#include "trigger/model/trig_group.h"

namespace trigger_illustration {

using Dlg = CTriggerDlg;

// Reads the stored setting anew at each call, so the drawing code below follows the settings
// themselves and keeps no copy that could go stale.
int32_t Trig(int32_t id) { return GetControlInt(kGroupTrigger, id); }

// Illustrations.
constexpr uint32_t kNone = 0;
constexpr uint32_t kEdgeRising = 160, kEdgeFalling = 199, kEdgeBoth = 851;
constexpr uint32_t kGlitchPositive = 161, kGlitchNegative = 200;
constexpr uint32_t kPatternGate = 236, kStateAndGate = 237, kStateNandGate = 589;
constexpr uint32_t kDelayTime = 168, kDelayEvents = 562;
// The id one above each of these is the picture used when the runt's time qualifier is on, so the
// three ids and their successors belong together.
constexpr uint32_t kRuntNegative = 275, kRuntPositive = 273, kRuntBoth = 277;
// Both setup and hold arrays are indexed directly by the setup/hold mode, 0 to 2.
constexpr uint32_t kSetupFalling[] = {582, 583, 584};
constexpr uint32_t kSetupRising[] = {283, 284, 285};
constexpr uint32_t kTransRiseLonger = 279, kTransRiseShorter = 280;
constexpr uint32_t kTransFallLonger = 281, kTransFallShorter = 282;
constexpr uint32_t kWidthWideNegative = 202, kWidthWidePositive = 201;
constexpr uint32_t kTvNegative = 2272, kTvPositive = 2273;
constexpr uint32_t kSerialNegative = 706, kSerialPositive = 705;

// Slope and polarity images, one per button.
constexpr uint32_t kEdgeSlopeImages[] = {154, 155, 2413};
constexpr uint32_t kArmSlopeImages[] = {553, 558};
constexpr uint32_t kTriggerSlopeImages[] = {555, 559};
constexpr uint32_t kEventSlopeImages[] = {556, 560};
constexpr uint32_t kPolarityImages[] = {156, 157};

constexpr int32_t kLineSource = 37;
constexpr int32_t kExternalChannelSource = 39;
// Clock sources from this value upwards get no state drawing.
constexpr int32_t kNoClock = 36;
constexpr int32_t kChannelCount = 4;
constexpr int32_t kDontCare = 2;
constexpr int32_t kBackgroundColour = 32;
constexpr int32_t kDialogBackground = 41;
// Pattern inputs are spread over 70 pixels from y 5, state inputs over 50 from y 25; the state
// clock symbol stands at (46, 6).
constexpr int32_t kPatternSpan = 70, kPatternTop = 5, kStateSpan = 50, kStateTop = 25;
constexpr int32_t kSymbolHeight = 9;
constexpr int32_t kClockX = 46, kClockY = 6;
// Index into overlayBitmaps_, which has six entries; channel inputs in the pattern drawing use 0
// to 3.
constexpr int32_t kBusOverlay = 4;

constexpr uint32_t kBusSymbol = 2278;

// Whether the model offers the source as a trigger source.
bool Offered(int32_t source) {
  // Sources past the analog channels are refused, except index 3 when the model has an external
  // trigger channel. A two-channel model with that input therefore offers 0, 1 and 3 but not 2, so
  // callers must not take offered sources to be contiguous.
  if (source >= g_InstrumentInfo.GetAnalogChannelCount() &&
      !(source == 3 && g_InstrumentInfo.HasExtTriggerChannel()))
    return false;
  return true;
}

uint32_t SlopeImage(int32_t slope) {
  switch (slope) {
    case 0: return kEdgeFalling;
    case 1: return kEdgeRising;
    case 2: return kEdgeBoth;
    // An unknown slope value yields no picture instead of a misleading one.
    default: return kNone;
  }
}

}  // namespace trigger_illustration


// Looks the symbol up by input position and pattern value. Values 3, 4 and 5 share the pictures of
// 0, 1 and 0, and row 5 holds the same symbol for each value. The range check comes before the
// lookup, so a stray setting gives 0 and not a read outside the table.
uint32_t TriggerPatternSymbol(int32_t row, int32_t value) {
  static constexpr int32_t kRows = 6, kValues = 6;
  static constexpr uint32_t kSymbols[kRows][kValues] = {
      {238, 242, 602, 238, 242, 238},       {239, 243, 603, 239, 243, 239},
      {240, 244, 604, 240, 244, 240},       {241, 245, 605, 241, 245, 241},
      {2275, 2276, 2277, 2275, 2276, 2275}, {2278, 2278, 2278, 2278, 2278, 2278}};
  if (row < 0 || row >= kRows || value < 0 || value >= kValues) return 0;
  return kSymbols[row][value];
}

void CTriggerDlg::SetColorSlot(int32_t slot, int32_t colour) {
  using namespace trigger_illustration;
  // The colours are compared, not the slot numbers: if the slot already has the wanted colour,
  // slotsChanged_ stays as it is and no image reload is caused.
  if (g_ScopePalette.GetColor(slot) == g_ScopePalette.GetColor(colour)) return;
  g_ScopePalette.CopyColor(slot, colour);
  slotsChanged_ = true;
}

void CTriggerDlg::RepaintColorControls() {
  using namespace trigger_illustration;
  // In palette mode the images follow the recoloured entries by themselves, so nothing is
  // reloaded. Otherwise work is done only if SetColorSlot has altered a slot since the last full
  // pass.
  if (PaletteColorMode() == kColorModePalette || !slotsChanged_) return;
  // Images hold their pixels in the colours they were loaded with: a true-colour screen loads
  // them again.
  if (auto* picture = dynamic_cast<CScopePicture*>(Item(kIllustrationId))) {
    const int32_t id = picture->GetBitmapId();
    // The pattern and state pictures carry symbols placed by Overlay, which their own drawing
    // methods renew; they are redrawn here but not reloaded.
    if (id != static_cast<int32_t>(kPatternGate) && id != static_cast<int32_t>(kStateAndGate) &&
        id != static_cast<int32_t>(kStateNandGate))
      picture->ReloadBitmap(false);
    picture->Redraw();
  }
  SetSlopeImages();
  for (int32_t id : {kEdgeSlopeId, kGlitchPolarityId, kArmSlopeId, kEventSlopeId, kDelaySlopeId,
                     kClockSlopeId, kWidthPolarityId})
    if (CScopeCtrl* c = Item(id)) c->Redraw();
  // Cleared last, once the images have been loaded in the new colours; further calls return early
  // until another slot changes.
  slotsChanged_ = false;
}

void CTriggerDlg::SetSlopeImages() {
  using namespace trigger_illustration;
  struct sImages {
    int32_t id;
    const uint32_t* images;
    // Must match the length of the array behind images, since the pointer does not carry it: three
    // for the edge slope, which has a "both" button, and two for the rest.
    int32_t count;
  };
  const sImages rows[] = {{kEdgeSlopeId, kEdgeSlopeImages, 3},   {kArmSlopeId, kArmSlopeImages, 2},
                          {kDelaySlopeId, kTriggerSlopeImages, 2}, {kEventSlopeId, kEventSlopeImages, 2},
                          {kGlitchPolarityId, kPolarityImages, 2}, {kWidthPolarityId, kPolarityImages, 2},
                          {kClockSlopeId, kTriggerSlopeImages, 2}};
  for (const sImages& r : rows) {
    auto* radio = dynamic_cast<CScopeRadio*>(Item(r.id));
    // A control that is absent or not a radio group is passed over, and the remaining rows are
    // still handled.
    if (!radio) continue;
    // Loaded afresh so that the images take the slots' current colours.
    for (int32_t j = 0; j < r.count; ++j) radio->SetButtonBitmap(j, 0);
    radio->SetButtonBitmaps(r.images, r.count);
  }
  if (auto* picture = dynamic_cast<CScopePicture*>(Item(kIllustrationId))) picture->SetTransparent(0, false);
}

void CTriggerDlg::ApplyModelVariant() {
  using namespace trigger_illustration;
  // With two channels the third input's image is hidden and its slot, 47, takes the dialog
  // background so that what is drawn in it blends in. Slot 48 takes the external input's colour.
  if (g_InstrumentInfo.IsTwoChannel()) {
    ShowItem(kFirstPatternImageId + 2, kShowHidden);
    SetColorSlot(kFirstColourSlot + 2, kDialogBackground);
    SetColorSlot(kFirstColourSlot + 3, GetSourceColorIndex(kExternalChannelSource));
  }
  // The pattern appears either as text, on mixed-signal models, or as one image per channel, so
  // one of the two forms is hidden.
  if (g_InstrumentInfo.IsMixedSignal()) {
    for (int32_t i = 0; i < kChannelCount; ++i) ShowItem(kFirstPatternImageId + i, kShowHidden);
  } else {
    ShowItem(kPatternTextId, kShowHidden);
  }
}

// Each k has a bitmap of its own, and a second call with the same k loads over the first. The
// position is recorded before the checks, so OverlayPositions also lists symbols whose bitmap
// could not be loaded.
void CTriggerDlg::Overlay(int32_t k, uint32_t bitmapId, int32_t x, int32_t y) {
  using namespace trigger_illustration;
  auto* picture = dynamic_cast<CScopePicture*>(Item(kIllustrationId));
  CScopeBitmap* overlay = overlayBitmaps_[static_cast<size_t>(k)].get();
  overlays_.push_back(POINT{x, y});
  if (!picture || !overlay || !overlay->LoadResource(bitmapId)) return;
  picture->OverlayBitmap(overlay, x, y, false, nullptr);
}

void CTriggerDlg::DrawPatternIllustration() {
  using namespace trigger_illustration;
  overlays_.clear();
  // Counts the rows to be spread over the span. With four channels and nothing else, n is 4, step
  // 70 / 4 = 17 and y0 (17 - 9) / 2 + 5 = 9, giving rows at 9, 26, 43 and 60.
  const int32_t n = (g_InstrumentInfo.IsTwoChannel() ? 2 : 4) + (g_InstrumentInfo.IsMixedSignal() ? 1 : 0) +
                    (g_InstrumentInfo.HasExtTriggerChannel() ? 1 : 0);
  const int32_t step = kPatternSpan / n;
  const int32_t y0 = (step - kSymbolHeight) / 2 + kPatternTop;
  // Slots are set before the symbols are loaded, because a loaded image keeps the colours of that
  // moment.
  for (int32_t i = 0; i < kChannelCount; ++i) SetColorSlot(kFirstColourSlot + i, GetSourceColorIndex(i));
  int32_t y = y0;
  for (int32_t i = 0; i < kChannelCount; ++i) {
    // A source that is not offered takes no row; y stays put and the next offered one moves up.
    if (!Offered(i)) continue;
    Overlay(i, TriggerPatternSymbol(i, Trig(kTrigFirstPattern + i)), 0, y);
    y += step;
  }
  // The bus symbol goes in the last row. With four channels plus the bus, step is 14 and y0 is 7,
  // so it stands at 4 * 14 + 7 = 63.
  if (g_InstrumentInfo.IsMixedSignal()) Overlay(kBusOverlay, kBusSymbol, 0, (n - 1) * step + y0);
  if (CScopeCtrl* picture = Item(kIllustrationId)) picture->Redraw();
}

// Draws the clock input at its fixed place and lists the other channels below one another. Symbols
// and colour slots go by position in that list, not by channel number, so a change of clock source
// shifts them.
void CTriggerDlg::DrawStateIllustration() {
  using namespace trigger_illustration;
  overlays_.clear();
  const int32_t c = Trig(kTrigClockSource);
  // Without a usable clock the recorded positions are left empty and the picture is not touched.
  if (c < 0 || c >= kNoClock) return;
  const int32_t n = (g_InstrumentInfo.IsTwoChannel() ? 2 : 4) + (g_InstrumentInfo.IsMixedSignal() ? 1 : -1) +
                    (g_InstrumentInfo.HasExtTriggerChannel() ? 1 : 0);
  const int32_t step = kStateSpan / n;
  const int32_t y0 = (step - kSymbolHeight) / 2 + kStateTop;
  auto* picture = dynamic_cast<CScopePicture*>(Item(kIllustrationId));
  // The gate picture goes in before the Overlay calls, as the symbols are laid on top of it.
  if (picture) {
    picture->SetBitmap(0, true);
    picture->SetBitmap(static_cast<int32_t>(Trig(kTrigStateLogic) ? kStateAndGate : kStateNandGate), true);
  }
  SetColorSlot(kFirstColourSlot, GetSourceColorIndex(c));
  const int32_t clockValue = Trig(kTrigFirstPattern + c);
  // A clock input set to "don't care" gets no symbol.
  if (clockValue != kDontCare) Overlay(0, TriggerPatternSymbol(0, clockValue), kClockX, kClockY);
  // Position 0 and the first slot belong to the clock, so the others start at 1. With clock source
  // 1, channels 0, 2 and 3 on a four-channel model take symbol rows 1, 2, 3 and slots 46, 47, 48.
  int32_t row = 1, slot = kFirstColourSlot + 1, y = y0, k = 1;
  for (int32_t i = 0; i < kChannelCount; ++i) {
    if (i == c) continue;
    const bool offered = Offered(i);
    SetColorSlot(slot, offered ? GetSourceColorIndex(i) : kBackgroundColour);
    Overlay(k, TriggerPatternSymbol(row, Trig(kTrigFirstPattern + i)), 0, y);
    // The counters advance together, keeping symbol row, slot and bitmap in step. An input that is
    // not offered is drawn in the background colour and leaves them alone, so the next input
    // reuses its place.
    if (offered) {
      y += step;
      ++row;
      ++slot;
      ++k;
    }
  }
  if (g_InstrumentInfo.IsMixedSignal()) Overlay(kBusOverlay, kBusSymbol, 0, (n - 1) * step + y0);
  if (picture) picture->Redraw();
}

// Works in three steps: the settings choose a picture id and the source colours, the picture is
// exchanged if the id differs from illustration_, and pattern or state symbols are drawn if the
// changed control calls for it. A null control asks for the full drawing.
void CTriggerDlg::UpdateIllustration(CScopeCtrl* control) {
  using namespace trigger_illustration;
  const int32_t mode = Trig(kTrigMode);
  const int32_t sub = Trig(kTrigAdvMode);
  uint32_t id = kNone;
  bool pattern = false, state = false;
  const auto slot = [this](int32_t k, int32_t source) {
    SetColorSlot(kFirstColourSlot + k, GetSourceColorIndex(source));
  };
  if (mode == 0) {
    const int32_t source = Trig(kTrigEdgeSource);
    // The line source shows the rising edge without consulting the slope setting.
    if (source == kLineSource) {
      id = kEdgeRising;
    } else {
      CScopeCtrl* slope = Item(kEdgeSlopeId);
      // The slope is read through the record the control is bound to at present, so that binding
      // must be up to date before this call; with no record there is no picture.
      const sControl* rec = slope ? slope->GetControlRecord() : nullptr;
      id = rec ? SlopeImage(GetControlInt(rec->group, rec->id)) : kNone;
    }
    slot(0, source);
  } else if (mode == 1) {
    id = Trig(kTrigGlitchPolarity) ? kGlitchPositive : kGlitchNegative;
    slot(0, Trig(kTrigGlitchSource));
  } else if (mode == 2) {
    switch (sub) {
      case 0:
        id = kPatternGate;
        pattern = true;
        break;
      case 1:
        id = Trig(kTrigStateLogic) ? kStateAndGate : kStateNandGate;
        state = true;
        break;
      case 2: {
        const int32_t by = Trig(kTrigDelayBy);
        id = by == 0 ? kDelayTime : by == 1 ? kDelayEvents : kNone;
        // All three slots are set whichever delay kind is chosen: 45 for arm, 46 for trigger and
        // 47 for event.
        slot(0, Trig(kTrigArmSource));
        slot(1, Trig(kTrigDelaySource));
        slot(2, Trig(kTrigEventSource));
        break;
      }
      case 3: {
        const int32_t type = Trig(kTrigViolType);
        if (type == 0) {
          const int32_t polarity = Trig(kTrigRuntPolarity);
          const uint32_t base = polarity == 0 ? kRuntNegative : polarity == 1 ? kRuntPositive
                                : polarity == 2                ? kRuntBoth
                                                               : kNone;
          // A time qualifier selects the next id, for example 273 becomes 274. The test for kNone
          // keeps an unknown polarity from turning into picture 1.
          id = base != kNone && Trig(kTrigRuntTimeQual) ? base + 1 : base;
        } else if (type == 1) {
          const int32_t m = Trig(kTrigSetupHoldMode);
          // The range check guards the array index; a mode outside 0 to 2 leaves id at kNone.
          if (m >= 0 && m <= 2) id = Trig(kTrigClockSlopeSH) ? kSetupRising[m] : kSetupFalling[m];
          slot(1, Trig(kTrigClockSourceSH));
        } else if (type == 2) {
          const bool longer = Trig(kTrigTransitionQual) != 0;
          id = Trig(kTrigTransitionEdge) == 0 ? (longer ? kTransRiseLonger : kTransRiseShorter)
                                               : (longer ? kTransFallLonger : kTransFallShorter);
        } else if (type == 3) {
          const int32_t q = Trig(kTrigWidthQual), p = Trig(kTrigWidthPolarity);
          // The first width qualifier shares its pictures with glitch mode; other combinations
          // than those tested here show none.
          if (q == 0 && (p == 0 || p == 1)) id = p ? kGlitchPositive : kGlitchNegative;
          if (q == 1 && (p == 0 || p == 1)) id = p ? kWidthWidePositive : kWidthWideNegative;
        }
        slot(0, Trig(kTrigViolSource));
        break;
      }
      case 4: {
        // Standard 3 is the user-defined one and takes its polarity from a setting of its own.
        const int32_t polarity =
            Trig(kTrigTvStandard) == 3 ? Trig(kTrigTvUserLevel) : Trig(kTrigTvPolarity);
        id = polarity == 1 ? kTvPositive : kTvNegative;
        slot(0, Trig(kTrigTvSource));
        break;
      }
      case 5: {
        const int32_t polarity = Trig(kTrigSerialPolarity);
        id = polarity == 0 ? kSerialNegative : polarity == 1 ? kSerialPositive : kNone;
        slot(0, Trig(kTrigSerialSource));
        break;
      }
      default: break;
    }
  }
  auto* picture = dynamic_cast<CScopePicture*>(Item(kIllustrationId));
  // illustration_ starts at -1, which no id equals, so the first call counts as a change even when
  // the id is kNone.
  if (static_cast<int32_t>(id) != illustration_) {
    if (picture) {
      if (illustration_ == -1) picture->SetBitmap(0, true);
      picture->SetBitmap(static_cast<int32_t>(id), true);
    }
    illustration_ = static_cast<int32_t>(id);
    // Ordinary pictures are finished at this point. Pattern and state go on, since their symbols
    // still have to be laid over the new picture.
    if (!pattern && !state) {
      if (picture) picture->Redraw();
      RepaintColorControls();
      return;
    }
  }
  // Symbols are redrawn for a full update or after the controls that can alter the pattern or
  // bring its page into view. Other controls leave them standing.
  const bool full = control == nullptr || control == Item(kDefinePatternId) ||
                    control == Item(kModeId) || control == Item(kSubModeListId);
  if (pattern && full) DrawPatternIllustration();
  // The logic type swaps the gate picture, so the state symbols must be laid on again.
  if (state && (full || control == Item(kLogicTypeId))) DrawStateIllustration();
  // Comes after the drawing calls because they may have changed colour slots that the slope images
  // also use.
  RepaintColorControls();
}
