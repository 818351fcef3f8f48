// The waveform display's display of one signal: the signals own one each and reach it through
// their cSignalDisplay; the factory below makes them and is installed for the signals at start-up
// (InstallSignalDisplayFactory). Per waveform window it keeps the strategy that draws the signal
// and the look-up table from codes to rows, and one iterator that walks the visible samples; it
// draws and erases the signal on its plane and keeps the display manager's sets up to date.
//
// Analog signals (channels, functions and memories) have their displays here; digital, histogram,
// colour-grade and mask-folding signals keep the signals' plain display until theirs are built.
#pragma once
#include <memory>

#include "signals/signal_display.h"

class cDisplayStrategy;
class cDisplayIterator;
class cDispLkThruTable;
class cDispVsLkThruTable;
class cScopeSignal;
class cWindowSig;

class cWaveformSignalDisplay : public cSignalDisplay {
 public:
  explicit cWaveformSignalDisplay(cScopeSignal* signal);
  ~cWaveformSignalDisplay() override;

  void Draw(int32_t force, int32_t incremental) override;
  void Erase(int32_t redrawOthers) override;
  bool VectorsOn() override;

  // How close a point of the window lies to the drawn trace, in rows (smaller is closer);
  // kNoHit when it does not. markerHit tells that the reference marker was hit instead. The
  // caller runs it inside the settings bracket, so no drawing overlaps it.
  static constexpr int32_t kNoHit = 0x7FFFFFFF;
  virtual int32_t HitTest(int32_t /*x*/, int32_t /*y*/, int32_t /*pointerFlag*/,
                          int32_t* markerHit) {
    if (markerHit) *markerHit = 0;
    return kNoHit;
  }

  cDisplayIterator* GetPrimaryIterator() const { return iterator_.get(); }
  cDisplayStrategy* GetStrategy(int32_t window) const;
  int32_t RebuildPending(int32_t window) const { return pending_[window == 1 ? 1 : 0]; }
  // Whether a window needs the signal redrawn although its record did not change (read by the
  // measurement engine): only with the erase-on-change word set.
  bool NeedsRedisplay(const cWindowSig& ws);
  void SetEraseOnChange(int32_t on) { eraseOnChange_ = on; }
  // The signal's row of a code in a window (-1 without a table).
  virtual int16_t ValueToY(int16_t /*code*/, int32_t /*context*/) { return -1; }

 protected:
  // Whether the current window needs a new strategy (none yet, or the data changed while they
  // cover the window); a request while they do not is remembered until they do.
  bool NeedsNewStrategy();
  bool NeedsErase(const cWindowSig& ws);
  int32_t Context() const;

  cScopeSignal* scope_;
  std::unique_ptr<cDisplayStrategy> strategies_[2];
  std::unique_ptr<cDisplayIterator> iterator_;
  int32_t pending_[2] = {0, 0};
  int32_t eraseOnChange_ = 0;
};

class cAnalogSignalDisplay final : public cWaveformSignalDisplay {
 public:
  explicit cAnalogSignalDisplay(cScopeSignal* signal);
  ~cAnalogSignalDisplay() override;

  void CreateStrategy() override;
  void CreateIterator() override;
  int32_t HitTest(int32_t x, int32_t y, int32_t pointerFlag, int32_t* markerHit) override;
  void RefreshLookUp() override;
  const sDisplayLookupTable* GetLookUp() override;
  int16_t ValueToY(int16_t code, int32_t context) override;
  // The resolution mask of the current table: codes that differ only below it share a row.
  int32_t LookUpCodeMask() override;
  bool UseDoubleStepping();
  // The XY table (memories and functions; null for channels), built when it never was.
  cDispVsLkThruTable* GetVersusLookUp();
  // The column of an x-source code (-1 without an XY table).
  int16_t ValueToXVersus(int16_t code);
  // The code gain and offset of the current window's table and its rows (the grid's top and
  // bottom), for the data paths that scale codes to rows themselves; false without a table.
  bool CodeScale(double* gain, double* offset, double* yA, double* yB);

 private:
  cDispLkThruTable* Table(int32_t context) const;
  std::unique_ptr<cDispLkThruTable> tables_[2];
  cDispVsLkThruTable* versus_ = nullptr;  // the window-0 table of memories and functions
};

class cWaveformSignalDisplayFactory final : public cSignalDisplayFactory {
 public:
  std::unique_ptr<cSignalDisplay> Create(cBaseSignal* signal) override;
};
