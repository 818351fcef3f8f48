// The setup summary ("Show Scaling"): a text panel over the waveform area (panel 4) that lists
// the scale settings of every signal on screen, one line per signal under a fixed heading.
//
// Lines are handed out in this order: the displayed channels that are installed and on, then the
// functions that are on, the waveform memories that are shown and the histogram. The panel is
// rewritten only when a signal gained, lost or moved its line (or on the first build).
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

struct sTextWin;

// The heading row, byte for byte (with its leading blank).
extern const char kSetupSummaryHeading[];
// Palette index of the summary text.
constexpr int32_t kSetupSummaryColour = 35;

// Rebuilds the summary lines (pausing the acquisition when it runs); force 1 also marks the
// controls linked to "Show Scaling" (43/16) for refresh.
void BuildSetupSummary(int32_t force);
// The summary line of a signal (0: none; ids outside 0-55: 0).
int32_t GetSetupSummaryLine(int32_t signal);
// The number of summary lines (not counting the heading).
int32_t GetSetupSummaryLineCount();
// Forgets every line, so that the next build rewrites the panel (program start; tests).
void ResetSetupSummary();

// What the summary needs of the display, the measurement engine and the main window. The
// application installs their implementation at start-up; until it does, the defaults read the
// settings.
class cSetupSummaryNeighbours {
 public:
  virtual ~cSetupSummaryNeighbours() = default;
  // Non-zero when the signal is switched on for display (the display's IsSignalDisplayed with
  // copy 0). Default: the channel's display control, the shown digital channels, the histogram
  // switch (21/0).
  virtual int32_t IsSignalDisplayed(int32_t signal);
  // Formats the summary text of a signal into the buffer (always terminated). Default: the
  // source name and, when the signal exists, its scales under the heading's columns.
  virtual void FormatSummaryLine(int32_t signal, char* buffer, size_t size);
  // The main frame is in its graphical interface mode: the panel then shows its rows.
  virtual bool GraphicalMode() { return true; }
};
cSetupSummaryNeighbours& SetupSummaryNeighbours();  // never null
// Null puts the defaults back.
void InstallSetupSummaryNeighbours(std::unique_ptr<cSetupSummaryNeighbours> impl);

// The summary panel (panel 4 of the text panels): made here when the display has not made it, at
// least wide enough for the heading and tall enough for a line per signal.
sTextWin* EnsureSetupSummaryPanel();
// Deletes the panel when it was made here (shutdown; tests).
void DeleteSetupSummaryPanel();
