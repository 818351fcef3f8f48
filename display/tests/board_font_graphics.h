// Test doubles of the graphics layer for code that draws texts and marks: primitives that do
// nothing (a test derives and keeps what it wants to see) and a graphics layer with the board's two
// fonts (7 x 9 offset -2, 11 x 13 offset -3) whose plane, colour and frame operations do nothing.
#pragma once
#include <cstdint>

#include "display/scope_graphics.h"

// Lets text and mark code run without a board. A test constructs its primitives first and passes
// them by reference to cBoardFontGraphics, which hands the same object to every caller of
// GetPrimitives. The font methods are the ones with real answers, so text is measured and placed
// as with the board's fonts, and the drawing then lands in the test's primitives.
class cNullPrimitives : public cBaseDrawPrimitives {
 public:
  void Pixel(int32_t, int32_t) override {}
  void Line(int32_t, int32_t, int32_t, int32_t) override {}
  void Step(int32_t, int32_t, int32_t, int32_t) override {}
  void HSpan(int32_t, int32_t, int32_t) override {}
  void ThickHSpan(int32_t, int32_t, int32_t) override {}
  void DottedHLine(int32_t, int32_t, int32_t) override {}
  void VLine(int32_t, int32_t, int32_t) override {}
  void DottedVLine(int32_t, int32_t, int32_t) override {}
  void FillColumns(int32_t, int32_t, int32_t, int32_t) override {}
  void PixelValue(int32_t, int32_t, uint32_t) override {}
  void LineColor(int32_t, int32_t, int32_t, int32_t, uint32_t) override {}
  void ClearColumn(int32_t, uint32_t) override {}
  void DrawChar(int32_t, int32_t, int32_t, int32_t) override {}
  void SetDim(int32_t) override {}
  void Begin() override {}
  void StartSignal() override {}
  void End() override {}
};

class cBoardFontGraphics : public cScopeGraphics {
 public:
  // Keeps a reference and takes no ownership: the primitives must outlive this object.
  explicit cBoardFontGraphics(cBaseDrawPrimitives& primitives) : primitives_(primitives) {}
  cBaseDrawPrimitives& GetPrimitives(int32_t, int32_t, int32_t) override { return primitives_; }
  // Returns the larger font that fits, or -1 for none; a size of -1 leaves that direction
  // unlimited. The width must exceed the font's by at least one column, while an equal height is
  // enough: 12 x 13 gives font 1, 11 x 13 gives font 0 and 7 x 9 gives -1. Font 1 is tried first
  // because room for it is room for font 0 too.
  int32_t ChooseFont(int32_t width, int32_t height) override {
    const bool anyWidth = width == -1, anyHeight = height == -1;
    if ((anyWidth || width > 11) && (anyHeight || height >= 13)) return 1;
    if ((anyWidth || width > 7) && (anyHeight || height >= 9)) return 0;
    return -1;
  }
  // Any number but 1 is measured as font 0, even the -1 of ChooseFont, so a caller has to check
  // for that before asking for sizes.
  int32_t FontWidth(int32_t font) override { return font == 1 ? 11 : 7; }
  int32_t FontHeight(int32_t font) override { return font == 1 ? 13 : 9; }
  int32_t FontOffset(int32_t font) override { return font == 1 ? -3 : -2; }
  void BeginFrame() override {}
  int32_t EndFrame() override { return 0; }
  int32_t EndCycle() override { return 0; }
  void SetColour(int32_t, uint32_t, int32_t) override {}
  void ApplyColourMap(int32_t, int32_t) override {}
  void ApplySignalColours(const void*) override {}
  int32_t ClearExtraPlanes() override { return 0; }
  int32_t AdvanceExtraPlane() override { return 0; }
  void ReassignGenerations(int32_t) override {}
  int32_t WaitForScanLine() override { return 0; }
  int32_t ArmDecayTimer() override { return 0; }
  void StopDecayTimer() override {}
  void SetPersistence(int32_t, int32_t, int32_t) override {}
  int32_t SupportsPlaneRedraw() override { return 0; }
  void CaptureBitmap(void*, int32_t, int32_t) override {}
  void SetWaveArea(int32_t, int32_t, int32_t, int32_t) override {}
  void ClearAllPlanes() override {}
  void ClearWaveformPlanes() override {}
  void ClearWaveformAndHistogramPlanes() override {}
  // Reports 0 and leaves the signal set as the caller passed it.
  int32_t HitTest(int32_t, int32_t, int32_t, sSignalSet*) override { return 0; }
  void SelectPlane(int32_t) override {}
  void SetSignalColour(int32_t, int32_t) override {}

 private:
  cBaseDrawPrimitives& primitives_;
};
