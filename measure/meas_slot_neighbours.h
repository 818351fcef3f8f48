// What the measurement slots, their readout writers and the one-shot measurements need of the
// modules above the measurement engine: the settings bracket and the recall state, which signals
// are displayed, the text panels that show the readouts, the markers that follow a slot, and the
// acquisition passes of a one-shot measurement. The application installs the implementation.
//
// The defaults are those of an instrument without these subsystems: nothing is displayed, the
// panels print nothing, markers are off, and no acquisition can run (a pass fails).
#pragma once
#include <cstdint>
#include <memory>

class cMeasSlotNeighbours {
 public:
  virtual ~cMeasSlotNeighbours() = default;

  // ---- settings
  // Pauses acquisition and analysis when they run (every slot operation does first).
  virtual void PauseAcquisition() {}
  // The pause of a one-shot measurement, which only reads the records: a rolling acquisition
  // keeps its record through it. Right as a plain pause where nothing rolls.
  virtual void PauseAcquisitionToRead() { PauseAcquisition(); }
  // True while a setup recall is in progress (the recall depth is above zero).
  virtual bool IsRecallInProgress() { return false; }
  // The marker mode: 0 off, 1 manual, 2 track waveform, 3 track measurement.
  virtual int32_t MarkerMode() { return 0; }
  // The main frame shows its reduced layout (5 visible result rows instead of 8).
  virtual bool ReducedLayout() { return false; }

  // ---- signals
  virtual bool IsSignalDisplayed(int32_t /*signal*/) { return false; }
  // The signal's class (0 channel, 2 digital, 3 function ...) and data kind (7 colour-grade
  // database); -1 when unknown.
  virtual int32_t SignalClass(int32_t /*signal*/) { return -1; }
  virtual int32_t SignalDataKind(int32_t /*signal*/) { return -1; }
  // The text-panel colour of a source (-1: the panel's own).
  virtual int32_t SourceColour(int32_t /*signal*/) { return -1; }

  // ---- text panels (by title)
  virtual void PrintPanelText(const char* /*panel*/, int32_t /*row*/, int32_t /*column*/,
                              const char* /*text*/, int32_t /*colour*/) {}
  virtual void ShowPanel(const char* /*panel*/, int32_t /*rows*/, int32_t /*visibleRows*/) {}
  // The panel holds that many rows (shown or not).
  virtual void SetPanelRows(const char* /*panel*/, int32_t /*rows*/) {}
  virtual void HidePanel(const char* /*panel*/) {}
  virtual void RefreshPanel(const char* /*panel*/) {}

  // ---- markers, math functions and serial decoding that follow the slots
  // Markers follow slot `slot` (mode 1 or 3) or stop following (mode 0).
  virtual void SetMarkerTracking(int32_t /*mode*/, int32_t /*slot*/) {}
  // Redraws the markers and posts the cursor readouts with a status per marker.
  virtual void PostCursorReadouts(int32_t /*statusA*/, int32_t /*statusB*/) {}
  virtual void UpdateSerialDecodeEnable() {}
  // The instances of slot `from` now belong to slot `to` (a measurement moved between slots):
  // math functions that take slot `from` as their source follow it.
  virtual void SlotInstancesMoved(int32_t /*from*/, int32_t /*to*/) {}
  // Slot `slot` lost its instances (deleted, dropped, cleared or taken off its source): math
  // functions that take it as their source have nothing to read until it is installed again.
  // The default is right: those functions find no instance of the slot when they are evaluated
  // and show nothing, and no Part asks more of them when it goes.
  virtual void SlotInstancesReleased(int32_t /*slot*/) {}
  virtual void RefreshFunctionDisplays() {}
  // The bottom bar's measurement tab lost its slot. The default is right: the bar keeps no slot
  // of its own (its measurement tab shows the "Measurements" panel whatever the slot), so there
  // is nothing in it to reset.
  virtual void ResetBottomBarTab() {}

  // ---- acquisition for one-shot measurements
  // Acquisition is enabled and not stopped by the system.
  virtual bool AcquisitionEnabled() { return false; }
  // An acquisition started now ends with a record: the instrument runs, or its sweep triggers by
  // itself. A stopped instrument whose sweep waits for a trigger may never get one: it measures
  // the record it has instead of waiting.
  virtual bool RecordSureToCome() { return true; }
  // The acquisition channels behind the sources (functions followed to their operands) have
  // changes that no acquisition has shown yet.
  virtual bool SourcesNeedAcquisition(int32_t /*source1*/, int32_t /*source2*/) { return false; }
  // One acquisition pass; `tenths` -1 for as long as it takes. 0 acquired, anything else failed.
  virtual int32_t RunAcquisitionPass(int32_t /*tenths*/) { return 1; }
  // One digitize of the measured signals (a one-shot measurement that waits for its result).
  virtual int32_t DigitizeOnce(int32_t /*tenths*/) { return 1; }
  // Work that a remote device clear must end registers a callback for as long as it runs; the
  // handle releases it (null: none could be registered).
  virtual void* RegisterDeviceClear(void (*/*callback*/)(void*), void* /*context*/) {
    return nullptr;
  }
  virtual void UnregisterDeviceClear(void* /*handle*/) {}
  // The histogram's derived definition exists (a database source then needs more acquisitions).
  virtual bool HistogramDefined() { return false; }
};
cMeasSlotNeighbours& MeasSlotNeighbours();                                  // never null
void InstallMeasSlotNeighbours(std::unique_ptr<cMeasSlotNeighbours> impl);  // null: defaults
