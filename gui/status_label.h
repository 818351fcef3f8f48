// The status label: one label over the waveform grids that shows a status text of another
// subsystem (the jitter analysis shows "Jitter Analysis" in it while it runs). Its record is the
// 13th of the setup's label block. The user may drag it; its text is not edited by hand: a
// double-click or its menu opens the jitter setup.
#pragma once
#include <cstdint>

#include "gui/labels.h"

constexpr int32_t kStatusLabelMenu = 809;
constexpr UINT kJitterSetupCommand = 32639;

class CStatusLabel : public CLabel {
 public:
  CStatusLabel();
  int32_t GetMaxTextLength() const override { return 100; }
  int32_t IsMultiLineText() const override { return 1; }
  int32_t IsBlankTextAllowed() const override { return 0; }
  const char* GetPromptFormat() const override { return nullptr; }
  void RecordState(bool inUse) override;
  bool OnLabelMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  bool FollowsMoves() const override { return true; }

  // 1 until the window is made, then 0; only record 0 is ever shown.
  int32_t recordIndex_ = 1;
};

// Makes the window, hidden and off screen.
void CreateStatusLabel();
// Text (none: "Label"), place and style; a colour of -1, an outline of 2 and a font of 4 keep
// the field.
void SetStatusLabel(int32_t index, int32_t x, int32_t y, const char* text, int32_t textColour,
                    int32_t background, int32_t outline, int32_t font);
void ShowStatusLabel(int32_t index, bool show);
// The jitter analysis's status: the text shown at the place the label's record keeps (outlined,
// small font), or the label hidden (null).
void ShowJitterStatus(const char* text);
void RedrawStatusLabel();
// Destroys the window, frees the record and saves the setup (outside a recall).
void CloseStatusLabel();
CStatusLabel& StatusLabel();
