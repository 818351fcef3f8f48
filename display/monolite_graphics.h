// The display board's graphics: the one graphics object. It manages the board's planes, the
// persistence engine and the colours, and hands out the drawing primitives.
//
// Every pixel word carries plane bits (bits 0-11 waveform planes: four groups of three generation
// bits, or nine colour bits and three extra planes; 0x1000 marker, 0x2000 histogram, 0x4000 grid,
// 0x8000 text and overlay); the board's colour map turns them into colours, and a decay engine in
// the board and its driver fades older generations. A generation is one bit of each group: 0x249,
// 0x492 or 0x924. The graphics choose the plane bits a drawing sets, rotate the generations, tell
// the driver the persistence mode and keep the page shared with the driver in step.
//
// Persistence types: 0 minimum, 2-4 variable (up to 100 ms, up to 400 ms, longer), 5 infinite.
// In minimum persistence the frame is drawn into the current generation while the previous one
// is shown; at the start of a frame the previous one, once the driver no longer shows it, is
// cleared and becomes the current one. The end of a frame asks the driver to show the current
// generation (update-pending, with the generation's number in the page's generation byte).
#pragma once
#include <cstdint>
#include <memory>

#include "display/board_io.h"
#include "display/monol_draw_primitives.h"
#include "display/scope_graphics.h"
#include "platform/ui/windef.h"

class cMonoliteGraphics final : public cScopeGraphics {
 public:
  static constexpr uint32_t kGeneration0 = 0x249;
  static constexpr uint32_t kGeneration1 = 0x492;
  static constexpr uint32_t kGeneration2 = 0x924;
  static constexpr uint32_t kExtraPlane0 = 0x200;

  // Over a board window and shared page (see cDisplayBoardIO); `framePeriod` in seconds.
  cMonoliteGraphics(uint8_t* window, uint8_t* page, bool hardware, double framePeriod);
  ~cMonoliteGraphics() override;
  cMonoliteGraphics(const cMonoliteGraphics&) = delete;
  cMonoliteGraphics& operator=(const cMonoliteGraphics&) = delete;

  void BeginFrame() override;
  int32_t EndFrame() override;
  int32_t EndCycle() override;
  void SetColour(int32_t key, uint32_t rgb, int32_t force) override;
  void ApplyColourMap(int32_t type, int32_t flag) override;
  void ApplySignalColours(const void* scheme) override;
  int32_t ClearExtraPlanes() override;
  int32_t AdvanceExtraPlane() override;
  void ReassignGenerations(int32_t noRedraw) override;
  int32_t WaitForScanLine() override;
  int32_t ArmDecayTimer() override;
  void StopDecayTimer() override;
  void SetPersistence(int32_t kind, int32_t milliseconds, int32_t force) override;
  int32_t SupportsPlaneRedraw() override { return 1; }
  void CaptureBitmap(void* target, int32_t a, int32_t b) override;
  cBaseDrawPrimitives& GetPrimitives(int32_t kind, int32_t signal, int32_t reserved) override;
  int32_t ChooseFont(int32_t width, int32_t height) override;
  int32_t FontWidth(int32_t font) override;
  int32_t FontHeight(int32_t font) override;
  int32_t FontOffset(int32_t font) override;
  void SetWaveArea(int32_t left, int32_t top, int32_t right, int32_t bottom) override;
  void ClearAllPlanes() override;
  void ClearWaveformPlanes() override;
  void ClearWaveformAndHistogramPlanes() override;
  int32_t HitTest(int32_t x, int32_t y, int32_t flags, sSignalSet* signals) override;
  void SelectPlane(int32_t kind) override;
  void SetSignalColour(int32_t signal, int32_t dim) override;

  void SetWaveArea(const RECT& area) { SetWaveArea(area.left, area.top, area.right, area.bottom); }
  const RECT& GetWaveArea() const { return waveArea_; }
  // The planes a screen copy must show.
  uint16_t DisplayMask();
  // The stopped display drawn again: every signal is redrawn from the record it holds into a
  // fresh frame, the board shows the frame once it is complete, and the mirror then takes the
  // picture. With `skipAnalysis` the redraw is only asked for (the analyzer draws it when it runs
  // next). Runs while the acquisition is paused.
  void RedrawStopped(int32_t skipAnalysis);

  // Used by the primitives.
  cDisplayBoardIO& Io() { return io_; }
  uint32_t CurrentValue() const { return value_; }
  void SetCurrentValue(uint32_t v) { value_ = v; }
  // The draw and erase values of colour entry k (0-15).
  uint32_t DrawValue(int32_t entry) const;
  uint32_t EraseValue(int32_t entry) const;
  void SetProtect(uint32_t value);
  void SetValueRegister(uint32_t value);
  void PersistenceSync();
  void Finish();
  // Blit operation `code` (engine wait first).
  void Blit(uint8_t code, int32_t x, int32_t width, int32_t y, int32_t length);

  // State, for the display and tests.
  int32_t PersistenceType() const { return type_; }
  int32_t PlaneKind() const { return kind_; }
  uint32_t CurrentGeneration() const { return current_; }
  uint32_t PreviousGeneration() const { return previous_; }
  uint32_t ThirdMask() const { return third_; }
  uint32_t ExtraPlane() const { return extra_; }
  int32_t DecayPeriodMs() const { return decayPeriodMs_; }

 private:
  void ClearPlanes(uint32_t value);
  void WaitDecayIdle();
  void WaitGenerationAcknowledged();
  void PrepareRegisterWrite();
  bool DecayBusy() const;
  bool DecayDue() const;
  void RestartDecayClock();
  void ComputeGenerationColours();
  void WritePlaneFlags(uint8_t flags);
  uint8_t PlaneFlags() const;
  void ClearWith(uint32_t planes);

  cDisplayBoardIO io_;
  cMonolDrawPrimitives primitives_;
  double framePeriod_;
  RECT waveArea_{};
  int32_t persistenceKind_ = 0;  // as SetPersistence was given it (0, 1, other)
  int32_t type_ = 0;
  int32_t appliedType_ = -1;
  int32_t kind_ = kPlaneNone;
  uint32_t value_ = 0;
  uint32_t current_ = kGeneration0;
  uint32_t previous_ = kGeneration1;
  uint32_t third_ = kGeneration2;
  uint32_t extra_ = kExtraPlane0;
  uint32_t a_[9] = {};
  int32_t decayPeriodMs_ = 0;
  uint64_t decayStartMs_ = 0;
  bool decayDue_ = false;
  uint8_t rateCode_ = 0;
};

extern cMonoliteGraphics* g_pMonoliteGraphics;

