// Signal labels: each analog channel, digital channel and bus the display shows may carry a
// short name (its label setting), shown by a small label at the right edge of the waveform area
// at the height of the signal's reference level, in the signal's colour; one label per signal
// and grid. The display reports when a signal's marker is drawn in or removed from a grid; the
// labels follow at the next pane repaint. A click selects the signal; the context menu and a
// double-click edit the label text on the text keypad.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "core/signal_set.h"
#include "gui/labels.h"

constexpr int32_t kSignalLabelIds = 55;    // ids 0-54 have labels
constexpr int32_t kSignalLabelGrids = 2;
constexpr int32_t kSignalLabelMenu = 2299;
// The colour of the selected signal's labels.
constexpr int32_t kSignalLabelSelectedColour = 26;

// What the signal labels need of the display and the settings. The defaults read the display's
// screen coordinates and colours and the label settings; tests replace them.
class cSignalLabelNeighbours {
 public:
  virtual ~cSignalLabelNeighbours() = default;
  virtual int32_t SignalColour(int32_t id);
  // The signal's extent in a grid (top and bottom rows) and its reference level's row, both
  // relative to the top of label region 0; false when there is none.
  virtual bool SignalExtent(int32_t id, int32_t grid, int32_t* top, int32_t* bottom);
  virtual int32_t ReferenceY(int32_t id, int32_t grid);
  // The signal's label setting (empty without one) and its change.
  virtual std::string LabelText(int32_t id);
  virtual void WriteLabelText(int32_t id, const std::string& text);
  // A press on the signal's marker in a grid at a screen point: the waveform window selects the
  // signal.
  virtual void PressMarker(int32_t id, int32_t grid, POINT screen);
};
cSignalLabelNeighbours& SignalLabelNeighbours();
void InstallSignalLabelNeighbours(std::unique_ptr<cSignalLabelNeighbours> impl);

class CSignalLabel : public CLabel {
 public:
  CSignalLabel();
  int32_t GetMaxTextLength() const override { return 7; }
  int32_t IsMultiLineText() const override { return 0; }
  int32_t IsBlankTextAllowed() const override { return 0; }
  int32_t SetDefaultText() override;
  void ShowBlankTextMessage() override;
  const char* GetPromptFormat() const override { return "Enter Label Text (%d characters max)"; }
  void RecordState(bool) override {}
  bool Draggable() const override { return false; }
  bool OnLabelMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

  void Create(int32_t id, int32_t grid, const char* text);
  void Park(bool detach);
  void Attach(bool attach);
  void Refresh(bool invalidate, bool raise);
  void RaiseSignalLabels(bool forced);
  // Edits the text and writes it to the signal's label setting.
  void EditLabelText();
  // Takes a text quietly: sized to it where it stands, repainted only while shown, not raised.
  void TakeText(const std::string& text);

  int32_t attached_ = 0;
  int32_t signal_ = -1;
  int32_t grid_ = 2;
};

// Narrows the labelled signals to the instrument's and makes every label window.
void InitSignalLabels(const sSignalSet& signals);
void ShowSignalLabels(bool on);
void SetSignalLabelPending(int32_t id, int32_t grid, int32_t state);
void ResetSignalLabelPending(int32_t grid);
// At the start of every pane repaint.
void ApplyPendingSignalLabels();
// The label regions changed (the interface or the grids): every attached label is placed again
// at the next pane repaint, once the display's coordinates follow the new grids.
void PlaceSignalLabelsAgain();
void SelectSignalLabel(int32_t id);
void SetSignalLabelText(int32_t id, const char* text);
// Every label takes its signal's label setting as it stands (once the settings exist, and after
// each recall that may have changed them); a signal without one keeps its text.
void RefreshSignalLabelTexts();
void SetSignalLabelsShown(bool on);
void RedrawSignalLabels();
void DestroySignalLabels();
// The label of a signal in a grid (null outside 0-54 and 0-1).
CSignalLabel* GetSignalLabel(int32_t id, int32_t grid);
bool IsLabelledSignal(int32_t id);
// The park point of a signal's labels.
POINT SignalLabelParkPoint(int32_t id);
// Tests: the table and state back to their start.
void ResetSignalLabelState();
