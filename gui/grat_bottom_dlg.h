// The bottom graticule bar (dialog 140), under the waveform grid: run and stop, clear display,
// print, waveform brightness, the horizontal setup (time per division, position, reference
// point) and the trigger setup (trigger icon and level). In the front-panel interface the buttons
// are parked outside the bar and pictures show the run state and the trigger source instead, the
// fields read-only.
#pragma once
#include <cstdint>

#include "gui/grat_bar_layout.h"
#include "gui/scope_continuous.h"
#include "gui/scope_controls.h"
#include "gui/scope_dlg.h"
#include "gui/scope_picture.h"

constexpr int32_t kGratBottomDialogId = 140;

class CGratBottomDlg : public CScopeDlg {
 public:
  static constexpr int32_t kRunId = 56655;
  static constexpr int32_t kStopId = 56656;
  static constexpr int32_t kClearId = 56782;
  static constexpr int32_t kPrintId = 56890;
  static constexpr int32_t kBrightnessId = 56937;
  static constexpr int32_t kSetupHorizontalId = 56653;
  static constexpr int32_t kSetupTriggerId = 56654;
  static constexpr int32_t kScaleId = 56628;
  static constexpr int32_t kPositionId = 56629;
  static constexpr int32_t kLevelId = 56630;
  static constexpr int32_t kDigitalTextId = 40333;
  static constexpr int32_t kRunPictureId = 25202;
  static constexpr int32_t kRunPicture2Id = 25204;
  static constexpr int32_t kStopPictureId = 25203;
  static constexpr int32_t kStopPicture2Id = 25205;
  static constexpr int32_t kTriggerPictureId = 25200;
  static constexpr int32_t kLeftRefId = 56788;
  static constexpr int32_t kCenterRefId = 56789;
  static constexpr int32_t kRightRefId = 56790;
  // Faces.
  static constexpr uint32_t kRunImage = 195;
  static constexpr uint32_t kStopImage = 196;
  static constexpr uint32_t kClearImage = 543;
  static constexpr uint32_t kPrintImage = 672;
  static constexpr uint32_t kBrightnessImage = 746;
  static constexpr uint32_t kHorizontalImage = 197;
  static constexpr uint32_t kNoTriggerImage = 150;
  static constexpr uint32_t kRefNormalImage = 544;
  static constexpr uint32_t kRefAltImage = 545;
  // Dialogs the buttons open.
  static constexpr uint32_t kBrightnessDialog = 748;
  static constexpr uint32_t kHorizontalDialog = 124;
  static constexpr uint32_t kTriggerDialog = 126;
  // Trigger sources beyond the channels.
  static constexpr int32_t kExternalSource = 36;
  static constexpr int32_t kLineSource = 37;
  static constexpr int32_t kNoSource = -1;

  explicit CGratBottomDlg(HWND parent = HWND());
  BOOL OnInitDialog() override;

  // Run checked and Stop unchecked (running), or the reverse; the run-state pictures too in
  // front-panel style.
  void ShowRunStopState(int32_t running);
  void SetFrontPanelStyle(int32_t flag);
  int32_t FrontPanelStyle() const { return frontPanel_; }
  void ApplyFrontPanelStyle();
  // The trigger settings' source code: 12 external (36), 13 line (37), 14 the digital input,
  // else a channel (code mod 4); the icon variant 0 for codes below 4 and 12-14, 2 for 4-7, 1
  // for 8-11.
  void SetTriggerSourceCode(int32_t code, int32_t digitalInput = 0);
  void SetTriggerIcon(int32_t source, int32_t variant);
  int32_t TriggerSource() const { return source_; }
  // The delayed sweep's on and off actions: the fields follow the delayed or the main timebase,
  // the middle bar opens or closes.
  void OnDelayedSweep(int32_t on);
  // Horizontal and vertical placement for the interface mode (no tab rows: the bar's controls
  // at their places for tabs below or none).
  void PlaceForMode();
  void Reposition();
  // The bar rectangle keeps its height and takes the given left, right and bottom.
  void SetBarRect(const RECT& rect);
  RECT BarRect() const { return barRect_; }

  CScopeButton& Run() { return run_; }
  CScopeButton& Stop() { return stop_; }
  CScopeButton& SetupTrigger() { return setupTrigger_; }
  CScopeButton& Button(int32_t id);
  CScopeContinuous& Scale() { return scale_; }
  CScopeContinuous& Position() { return position_; }
  CScopeContinuous& Level() { return level_; }
  CScopeTitle& DigitalText() { return digitalText_; }
  CScopePicture& Picture(int32_t id);

  // The bitmap of the trigger icon table for a source and variant (channels that are absent or
  // off take the "not present" row).
  static uint32_t TriggerIconFor(int32_t source, int32_t variant, bool channelPresent);

 private:
  void ApplyRunPictures();

  CScopeButton run_, stop_, clear_, print_, brightness_, setupHorizontal_, setupTrigger_;
  CScopeButton leftRef_, centerRef_, rightRef_;
  CScopeContinuous scale_, position_, level_;
  CScopeTitle digitalText_;
  CScopePicture runPicture_, runPicture2_, stopPicture_, stopPicture2_, triggerPicture_;
  int32_t frontPanel_ = 1;
  int32_t running_ = 1;
  int32_t source_ = 0;
  int32_t variant_ = 0;
  int32_t delayed_ = 0;
  RECT barRect_{};
  RECT appliedRect_{};
};

// The delayed-sweep on (1) or off (0) action on the bottom bar; any other state returns state - 1.
int32_t QueueDelayedSweep(int32_t state);
