// The waveform display's display of one signal: the signals own one each and reach it through
// their cSignalDisplay; the factory below makes them and is installed for the signals at start-up
// (InstallSignalDisplayFactory). Per waveform window it keeps the strategy that draws the signal
// and the look-up table from codes to rows, and one iterator that walks the visible samples; it
// draws and erases the signal on its plane and keeps the display manager's sets up to date.
//
// One family a kind of picture: analog traces (channels, functions, memories), digital traces
// (digital channels, buses, digital-valued functions and memories), histograms, the colour-grade
// database and mask folding (the real-time eye, over an analog or digital display of the same
// signal).
#pragma once
#include <memory>

#include "signals/signal_display.h"

class cDisplayStrategy;
class cDisplayIterator;
class cAnalogDisplayIterator;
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

  // The iterator the strategies walk: the one of the current window (the primary one serves
  // both windows unless a family keeps one a window).
  virtual cDisplayIterator* GetPrimaryIterator() { return iterator_.get(); }
  virtual cDisplayIterator* GetIterator() { return GetPrimaryIterator(); }
  cDisplayStrategy* GetStrategy(int32_t window) const;
  int32_t RebuildPending(int32_t window) const { return pending_[window == 1 ? 1 : 0]; }
  // Whether a window needs the signal redrawn although its record did not change (read by the
  // measurement engine): only with the erase-on-change word set.
  bool NeedsRedisplay(const cWindowSig& ws);
  void SetEraseOnChange(int32_t on) { eraseOnChange_ = on; }
  // The signal's row of a code in a window (-1 without a table; the table is built when it never
  // was).
  virtual int16_t ValueToY(int16_t code, int32_t context);
  // Rebuilds the current window's table when the signal's scale or data changed.
  void RefreshLookUp() override;
  // The resolution shift of the current window's table (-1 without one).
  int32_t CodeShift() const;

 protected:
  // Runs right before the strategy draws (the database's legend).
  virtual void BeforeStrategyDraw() {}
  // Content that changed without raising the signal's change bits (the counts of an
  // accumulating signal); drawn like changed data.
  virtual bool HasUndrawnContent() const { return false; }
  cDispLkThruTable* Table(int32_t context) const;
  // Whether the current window needs a new strategy (none yet, or the data changed while they
  // cover the window); a request while they do not is remembered until they do.
  bool NeedsNewStrategy();
  bool NeedsErase(const cWindowSig& ws);
  int32_t Context() const;

  cScopeSignal* scope_;
  std::unique_ptr<cDisplayStrategy> strategies_[2];
  std::unique_ptr<cDisplayIterator> iterator_;
  // The code-to-row tables of windows 0 and 1 (none for the families without codes).
  std::unique_ptr<cDispLkThruTable> tables_[2];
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
  const sDisplayLookupTable* GetLookUp() override;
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
  // Whether the visible range can be fetched as peaks (the dim-peaks strategies draw it then).
  bool IsPeakCapable();
  // The points the trace is drawn through in the current window (the colour-grade database
  // counts them): none while the window shows no data.
  void RestartPoints() override;
  bool NextPoint(int32_t* column, int32_t* row) override;
  int32_t NextPoints(sPlotPoint* points, int32_t capacity) override;

 private:
  // The strategy of an implicit or explicit record: a dim-peaks one where the data come as peaks,
  // else the plain one.
  std::unique_ptr<cDisplayStrategy> CreateAnalogStrategy();
  bool SettingsChanged() const;
  cDispVsLkThruTable* versus_ = nullptr;  // the window-0 table of memories and functions
  cAnalogDisplayIterator* points_ = nullptr;  // the iterator NextPoint walks, null when done
  // The group-40 settings the strategy was made with.
  int32_t taviMode_ = 0;
  int32_t taviThreshold_ = 0;
  float taviSlope_ = 0.0f;
};

// Digital channels, buses and digital-valued records: two-level traces, glitches, points and bus
// cells. A window each keeps its own iterator.
class cDigitalSignalDisplay final : public cWaveformSignalDisplay {
 public:
  explicit cDigitalSignalDisplay(cScopeSignal* signal);
  ~cDigitalSignalDisplay() override;

  void CreateStrategy() override;
  void CreateIterator() override;
  cDisplayIterator* GetIterator() override;
  int32_t HitTest(int32_t x, int32_t y, int32_t pointerFlag, int32_t* markerHit) override;
  // Whether the visible data come as glitch data (a value and a glitch word a point).
  bool IsGlitchData();

 private:
  void CreateIteratorFor(bool glitch);
  std::unique_ptr<cDisplayIterator> iterator1_;  // window 1's (window 0's is the primary one)
  int32_t style_ = 0;                            // the drawing style taken: 1 points
};

// Histograms: bars along the time axis (kind 6) or the value axis (kind 5).
class cHistogramSignalDisplay final : public cWaveformSignalDisplay {
 public:
  using cWaveformSignalDisplay::cWaveformSignalDisplay;
  static constexpr int32_t kNoHistogramHit = 0x7FFFFFFE;
  void CreateStrategy() override;
  int32_t HitTest(int32_t, int32_t, int32_t, int32_t* markerHit) override {
    if (markerHit) *markerHit = 0;
    return kNoHistogramHit;
  }
  int16_t ValueToY(int16_t code, int32_t context) override { return BinToY(code, context); }
  // The row (column for kind 5) of a bin's count in a window, limited to the histogram's area.
  int32_t BinToY(int32_t count, int32_t context);
};

// The colour-grade database: a map of grades, and its legend in the text panel.
class cColorGradeSignalDisplay final : public cWaveformSignalDisplay {
 public:
  using cWaveformSignalDisplay::cWaveformSignalDisplay;
  void CreateStrategy() override;
  // The count-to-grade table of the database's largest count, and the legend of the grades in
  // the text panel.
  void DrawColorGradeLegend();

 protected:
  void BeforeStrategyDraw() override;
  // Each counted record changes the cells without touching the change bits, which would tell
  // the database's dependents that its geometry moved.
  bool HasUndrawnContent() const override;

 private:
  int64_t rememberedMaximum_ = -1;
  int32_t drawnRecords_ = -1;
  uint32_t drawnLargest_ = 0;
};

// The real-time eye: the record folded at every recovered unit interval, drawn by an analog or a
// digital display of the same signal (the inner display), which answers the tables and iterators.
class cMaskFoldingSignalDisplay final : public cWaveformSignalDisplay {
 public:
  explicit cMaskFoldingSignalDisplay(cScopeSignal* signal);
  ~cMaskFoldingSignalDisplay() override;
  void CreateStrategy() override;
  void CreateIterator() override;
  void RefreshLookUp() override;
  const sDisplayLookupTable* GetLookUp() override;
  int32_t LookUpCodeMask() override;
  int16_t ValueToY(int16_t code, int32_t context) override;
  cDisplayIterator* GetPrimaryIterator() override;
  cDisplayIterator* GetIterator() override;
  // The points of the current window are the inner display's (the colour-grade database counts
  // them once per folded unit interval).
  void RestartPoints() override;
  bool NextPoint(int32_t* column, int32_t* row) override;
  int32_t NextPoints(sPlotPoint* points, int32_t capacity) override;
  cWaveformSignalDisplay* Inner() const { return inner_.get(); }

 private:
  std::unique_ptr<cWaveformSignalDisplay> inner_;
};

class cWaveformSignalDisplayFactory final : public cSignalDisplayFactory {
 public:
  std::unique_ptr<cSignalDisplay> Create(cBaseSignal* signal) override;
};
