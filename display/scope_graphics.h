// The graphics layer of the waveform area. All waveform drawing goes through the one graphics
// object and the drawing primitives it hands out; the drawing code never sees frame-buffer
// addresses. The one implementation is the display board's (cMonoliteGraphics and
// cMonolDrawPrimitives).
//
// Coordinates are pixels of the waveform frame buffer: x to the right (0-639), y downward
// (0-511).
//
// A drawing sequence: GetPrimitives(kind, signal, -1), StartSignal(), optionally Begin() (erase
// before redraw), drawing operations, End(). End must follow every GetPrimitives
// (sPrimitivesScope does it).
#pragma once
#include <cstdint>

#include "core/signal_set.h"

// The frame buffer's size in pixels.
constexpr int32_t kFrameColumns = 640;
constexpr int32_t kFrameRows = 512;

// Plane kinds (GetPrimitives, SelectPlane). Kinds 1 and 2 are planes only the board code selects.
constexpr int32_t kPlaneAnalog = 0;     // analog channels and functions
constexpr int32_t kPlaneMarker = 1;
constexpr int32_t kPlaneText = 2;
constexpr int32_t kPlaneMemory = 3;     // waveform memories 40-43
constexpr int32_t kPlaneHistogram = 4;  // histogram 52
constexpr int32_t kPlaneDatabase = 5;   // database 53
constexpr int32_t kPlaneDigital = 6;    // digital channels and buses 4-39
constexpr int32_t kPlaneGrid = 7;
constexpr int32_t kPlaneNone = 8;       // finishes drawing

// The plane kind a signal is drawn on.
int32_t PlaneKindOfSignal(int32_t signal);

// The two board fonts: 0 with 7 x 9 cells, 1 with 11 x 13.
constexpr int32_t kFontSmall = 0;
constexpr int32_t kFontLarge = 1;

class cBaseDrawPrimitives {
 public:
  virtual void Pixel(int32_t x, int32_t y) = 0;
  virtual void Line(int32_t x0, int32_t y0, int32_t x1, int32_t y1) = 0;
  // A horizontal run on row y0 from x0 to x1, then a vertical run on column x1 to y1.
  virtual void Step(int32_t x0, int32_t y0, int32_t x1, int32_t y1) = 0;
  virtual void HSpan(int32_t y, int32_t x0, int32_t x1) = 0;
  virtual void ThickHSpan(int32_t y, int32_t x0, int32_t x1) = 0;  // rows y - 1 and y
  virtual void DottedHLine(int32_t y, int32_t x0, int32_t x1) = 0;
  virtual void VLine(int32_t x, int32_t y0, int32_t y1) = 0;
  virtual void DottedVLine(int32_t x, int32_t y0, int32_t y1) = 0;
  virtual void FillColumns(int32_t x0, int32_t x1, int32_t y0, int32_t y1) = 0;
  virtual void PixelValue(int32_t x, int32_t y, uint32_t value) = 0;
  virtual void LineColor(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t value) = 0;
  virtual void ClearColumn(int32_t x, uint32_t planes) = 0;
  // The whole row y of the selected plane set to `value` (the board's row fill), and the whole
  // selected plane cleared. The defaults go pixel row by pixel row through LineColor.
  virtual void FillRow(int32_t y, uint32_t value);
  virtual void ClearPlane();
  virtual void DrawChar(int32_t font, int32_t code, int32_t x, int32_t y) = 0;
  virtual void SetDim(int32_t dim) = 0;
  virtual void Begin() = 0;
  virtual void StartSignal() = 0;
  virtual void End() = 0;
  virtual ~cBaseDrawPrimitives() = default;
};

class cScopeGraphics {
 public:
  virtual void BeginFrame() = 0;
  virtual int32_t EndFrame() = 0;
  virtual int32_t EndCycle() = 0;
  virtual void SetColour(int32_t key, uint32_t rgb, int32_t force) = 0;
  virtual void ApplyColourMap(int32_t type, int32_t flag) = 0;
  virtual void ApplySignalColours(const void* scheme) = 0;
  virtual int32_t ClearExtraPlanes() = 0;
  virtual int32_t AdvanceExtraPlane() = 0;
  virtual void ReassignGenerations(int32_t noRedraw) = 0;
  virtual int32_t WaitForScanLine() = 0;
  virtual int32_t ArmDecayTimer() = 0;
  virtual void StopDecayTimer() = 0;
  virtual void SetPersistence(int32_t kind, int32_t milliseconds, int32_t force) = 0;
  virtual int32_t SupportsPlaneRedraw() = 0;
  virtual void CaptureBitmap(void* target, int32_t a, int32_t b) = 0;
  virtual cBaseDrawPrimitives& GetPrimitives(int32_t kind, int32_t signal, int32_t reserved) = 0;
  // 1 when a cell wider than 11 and at least 13 high fits, 0 for wider than 7 and at least 9,
  // else -1; -1 for either argument means unlimited.
  virtual int32_t ChooseFont(int32_t width, int32_t height) = 0;
  virtual int32_t FontWidth(int32_t font) = 0;
  virtual int32_t FontHeight(int32_t font) = 0;
  virtual int32_t FontOffset(int32_t font) = 0;
  virtual void SetWaveArea(int32_t left, int32_t top, int32_t right, int32_t bottom) = 0;
  // Style 0 frame with ticks, 1 dotted grid; any other style draws nothing and answers style - 1.
  virtual int32_t DrawGrid(int32_t style, int32_t minorTicks, int32_t x0, int32_t y0, int32_t x1,
                           int32_t y1, int32_t nx, int32_t ny);
  virtual void ClearAllPlanes() = 0;
  virtual void ClearWaveformPlanes() = 0;
  virtual void ClearWaveformAndHistogramPlanes() = 0;
  // 0 nothing, 1 a marker, 2 signals (added to `signals`).
  virtual int32_t HitTest(int32_t x, int32_t y, int32_t flags, sSignalSet* signals) = 0;
  virtual void SelectPlane(int32_t kind) = 0;
  virtual void SetSignalColour(int32_t signal, int32_t dim) = 0;
  virtual ~cScopeGraphics() = default;
  virtual void DrawGridStyle0(int32_t minorTicks, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                              int32_t nx, int32_t ny);
  virtual void DrawGridStyle1(int32_t minorTicks, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                              int32_t nx, int32_t ny);

  // Start, Begin and End on the primitives of every signal of the display manager's first or
  // second redraw set. Both answer 0.
  int32_t RedrawSet0();
  int32_t RedrawSet1();
};

// Calls End on the primitives when it leaves scope.
class sPrimitivesScope {
 public:
  explicit sPrimitivesScope(cBaseDrawPrimitives& p) : p_(p) {}
  ~sPrimitivesScope() { p_.End(); }
  sPrimitivesScope(const sPrimitivesScope&) = delete;
  sPrimitivesScope& operator=(const sPrimitivesScope&) = delete;
  cBaseDrawPrimitives* operator->() { return &p_; }

 private:
  cBaseDrawPrimitives& p_;
};

// The graphics object (null before CreateGraphics).
cScopeGraphics* ScopeGraphics();
// Makes the display board's graphics object over the board window (or its stand-in) and sets its
// waveform area; true when it exists. Start-up.
bool CreateGraphics(int32_t left, int32_t top, int32_t right, int32_t bottom);
// Deletes it (exit).
void DeleteGraphics();
// The memory that stands in for the board window when no board answers (null while the graphics
// use a board, or do not exist); its size is the board window's. The application may give it
// the board's register model.
uint8_t* DisplayWindowStandIn();
