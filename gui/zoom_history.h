// The zoom history of the waveform display: zooms to a rectangle drawn with the mouse or to a
// horizontal scale and position, taken back (undo) and applied again (redo), ten deep.
//
// Before a zoom changes a setting it saves every vertical, horizontal and trigger-level setting
// it is about to change into one entry of a history of 11; undo writes the saved values back,
// redo applies the entry's request again. A zoom is nothing but setting writes: the caller
// commits them afterwards. Everything runs on the GUI thread.
#pragma once
#include <array>
#include <cstdint>
#include <memory>

#include "core/signal_set.h"
#include "platform/ui/windef.h"

// Zoom actions.
constexpr int32_t kZoomAction = 0;
constexpr int32_t kUndoZoomAction = 1;
constexpr int32_t kRedoZoomAction = 2;
// The signal argument that aims a zoom at every signal.
constexpr int32_t kZoomAllSignals = 55;
// The per-signal arrays cover the signal ids 0-54.
constexpr int32_t kZoomSignalCount = 55;
constexpr int32_t kZoomHistoryDepth = 11;
constexpr int32_t kZoomMemoryCount = 4;
constexpr int32_t kZoomFunctionCount = 8;
constexpr int32_t kZoomChannelCount = 4;

struct sZoomScalePosition {
  float scale = 0.0F;
  double position = 0.0;
};
struct sZoomVertical {
  float scale = 0.0F;
  float offset = 0.0F;
};
struct sZoomTriggerLevels {
  float level = 0.0F;
  float second = 0.0F;
};

struct sZoomHistoryEntry {
  int32_t valid = 0;
  int32_t signal = 0;
  int32_t grid = 0;
  int32_t window = 0;
  RECT zoomRect{};
  RECT boxRect{};
  double scale = 0.0;
  double hposition = 0.0;
  int32_t timebaseSignal = -1;
  std::array<int32_t, kZoomSignalCount> hSaved{};
  std::array<int32_t, kZoomSignalCount> vSaved{};
  std::array<sZoomVertical, kZoomSignalCount> vertical{};
  std::array<sZoomScalePosition, 2> timebase{};
  std::array<sZoomScalePosition, kZoomMemoryCount> memoryH{};
  std::array<sZoomScalePosition, kZoomFunctionCount> functionH{};
  std::array<sZoomTriggerLevels, kZoomChannelCount> triggerLevels{};
  float externalTriggerLevel = 0.0F;
  std::array<int32_t, kZoomFunctionCount> functionHMode{};
  std::array<int32_t, kZoomFunctionCount> functionVMode{};
};

// What the history needs of the signals, the display, the acquisition and the user. The
// defaults ask the signal manager, the display and the math functions; tests replace them.
class cZoomNeighbours {
 public:
  virtual ~cZoomNeighbours() = default;
  // The installed channels, ids 0-35.
  virtual bool ChannelInstalled(int32_t id);
  // A signal of kind 5 or 6 is never touched by a zoom.
  virtual bool IsKind5Or6(int32_t id);
  virtual bool IsDisplayed(int32_t id);
  // The grid the signal is drawn in (main window).
  virtual int32_t GridOf(int32_t id);
  // A source of a displayed function.
  virtual bool IsSourceOfDisplayedFunction(int32_t id);
  // The math function (0-7) has its own horizontal axis.
  virtual bool FuncHasOwnHorizScale(int32_t function);
  // A signal's value at a pixel of the waveform window.
  virtual double ScreenXToValue(int32_t id, int32_t window, int32_t x);
  virtual double ScreenYToValue(int32_t id, int32_t window, int32_t y);
  // The acquisition runs; the acquisition loop or an analysis pass runs (then it is paused).
  virtual bool AcquisitionRunning();
  virtual void PauseAcquisition();
  // The question before accumulated display data go; true for OK.
  virtual bool AskToContinue(const char* text);
  // The grid and window of the box the waveform pane's pointer drew (the pointer records them in
  // the preferences' drag controls before it zooms).
  virtual int32_t TargetGrid();
  virtual int32_t TargetWindow();
};
cZoomNeighbours& ZoomNeighbours();
void InstallZoomNeighbours(std::unique_ptr<cZoomNeighbours> impl);  // null: defaults

class cZoomHistory {
 public:
  // Permission cells: a request whose cell is 0 is refused.
  static constexpr int32_t kPermissions[4][3] = {{1, 0, 0}, {1, 1, 0}, {1, 0, 1}, {1, 1, 1}};
  static constexpr int32_t kUndoBit = 1;
  static constexpr int32_t kRedoBit = 2;

  // action 0 zoom, 1 undo, 2 redo; signal 55 all or one signal id; both rectangles for a
  // rectangle zoom (null otherwise, with a scale other than 0); noQuestion skips the question
  // about losing display data. 1 when it acted; 0 (nothing changed) when refused.
  int32_t ZoomDisplay(int32_t action, int32_t signal, const RECT* zoomRect, const RECT* boxRect,
                      double scale, double hposition, int32_t noQuestion);
  int32_t CanUndo() const { return kPermissions[mask_][kUndoZoomAction]; }
  int32_t CanRedo() const { return kPermissions[mask_][kRedoZoomAction]; }
  // Empties the history.
  void Clear();

  int32_t Position() const { return position_; }
  int32_t Mask() const { return mask_; }
  const sZoomHistoryEntry& Entry(int32_t i) const { return entries_[static_cast<size_t>(i)]; }

 private:
  // The settings the request will change, saved into the entry; the request applied.
  void Save(sZoomHistoryEntry& e, int32_t signal, int32_t grid) const;
  void Apply(sZoomHistoryEntry& e, int32_t signal, int32_t grid, int32_t window,
             const RECT* rect, double scale, double hposition) const;
  void Restore(const sZoomHistoryEntry& e) const;
  // The signal through which the timebase is saved and zoomed; -1 for none.
  int32_t FindTimebaseSignal(int32_t signal) const;
  bool VerticalTest(int32_t id, int32_t grid) const;
  bool HorizontalTest(int32_t id) const;
  // Scale and position from a rectangle in a signal's horizontal conversion.
  void HorizontalFromRect(int32_t id, int32_t window, const RECT& r, double* scale,
                          double* position) const;
  void VerticalFromRect(int32_t id, int32_t window, const RECT& r, double* scale,
                        double* centre) const;

  std::array<sZoomHistoryEntry, kZoomHistoryDepth> entries_{};
  int32_t position_ = 0;
  int32_t mask_ = 0;
};

// The program's one history.
cZoomHistory& ZoomHistory();
int32_t ZoomDisplay(int32_t action, int32_t signal, const RECT* zoomRect, const RECT* boxRect,
                    double scale, double hposition, int32_t noQuestion);
int32_t CanUndoZoom();
int32_t CanRedoZoom();
// Empties the history and closes the "Zoom Instructions" dialog when it is open.
void ClearZoomHistory();
int32_t FuncHasOwnHorizScale(int32_t function);
