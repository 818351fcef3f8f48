// The "Mask Test Setup" dialog (668) and the caption-less start/stop bar (25654). The setup dialog
// switches the mask test on and off, starts and stops a run, chooses the source and the run
// limit, loads, builds, aligns, inverts and clears the mask and opens the scaling, automask and
// real-time eye dialogs. Every control is bound to its setting of group 23 (or the acquisition's
// averaging) by item id; the dialog only shows, enables and forwards: the actions are the mask
// test's own.
#pragma once
#include <cstdint>
#include <string>

#include "gui/scope_continuous.h"
#include "gui/scope_controls.h"
#include "gui/scope_dlg.h"

constexpr int32_t kMaskTestDialogId = 668;
constexpr int32_t kMaskStartDialogId = 25654;
constexpr int32_t kMaskScaleDialogId = 25658;
constexpr int32_t kAutomaskDialogId = 25609;
constexpr int32_t kLoadMaskDialogId = 25608;
constexpr int32_t kSaveMaskDialogId = 25647;
constexpr int32_t kRealTimeEyeDialogId = 852;

// The open mask test dialogs (the setup, the start/stop bar, scaling, automask) and the bottom
// graticule bar show the settings afresh: at once on their own thread, else through a message.
void RefreshMaskTestDialogs();

// A mask is loaded, its kind has an alignment (not 0) and the real-time eye is off.
bool MaskCanAlign();
// A mask is loaded and its kind may be inverted.
bool MaskCanInvert();
// "Source: " and the mask test source's name with its words capitalised, or `none`.
std::string MaskSourceText(const char* prefix, const char* none);

class CMaskDlg : public CScopeDlg {
 public:
  // Items bound by id: (group, id) = ((item - 39000) / 400, (item - 39000) mod 400).
  static constexpr int32_t kEnableId = 48200;        // (23, 0)
  static constexpr int32_t kSourceId = 48201;        // (23, 1)
  static constexpr int32_t kRunUntilId = 48223;      // (23, 23)
  static constexpr int32_t kStopOnFailureId = 48248;  // (23, 48)
  static constexpr int32_t kUseFileSetupId = 48252;  // (23, 52)
  static constexpr int32_t kClearId = 48255;         // (23, 55)
  static constexpr int32_t kStartId = 48268;         // (23, 68)
  static constexpr int32_t kStopId = 48269;          // (23, 69)
  static constexpr int32_t kInvertId = 48272;        // (23, 72)
  static constexpr int32_t kAlignId = 48277;         // (23, 77)
  static constexpr int32_t kAveragingId = 39805;     // (2, 5)
  static constexpr int32_t kAveragesId = 39808;      // (2, 8)
  // Plain items.
  static constexpr int32_t kRealTimeEyeId = 57150, kScalingId = 56908, kLimitId = 56872,
                           kLoadMaskId = 56873, kAutomaskId = 56874;
  static constexpr int32_t kStartStopGroupId = 25688, kRunUntilGroupId = 25632,
                           kOptionsGroupId = 25031, kSelectionGroupId = 25635;
  static constexpr int32_t kSourceTextId = 25707, kAveragesTitleId = 25030, kMaskTitleId = 25646;
  // The start and stop pictures with a mask to test, and without.
  static constexpr uint32_t kStartImage = 671, kStopImage = 670;
  static constexpr uint32_t kStartIdleImage = 707, kStopIdleImage = 708;

  CMaskDlg();
  BOOL OnInitDialog() override;
  // The whole refresh when `changed` is null, the switch or an action; else only what follows it.
  void OnControlChanged(CScopeCtrl* changed) override;
  CScopeCtrl* GetControlForRecord(sControl* record) override;
  void OnStdButton(CScopeButton* button, int32_t id) override;
  // Brought to the front (not by the user's own setting change): the bottom bar shows the mask
  // test's tab and the settings are committed.
  void OnActivated(int32_t state) override;

  // Start checked while the run flag is set, Stop otherwise.
  void UpdateRunButtons();

  CScopeCheck& Enable() { return enable_; }
  CScopeButton& Start() { return start_; }
  CScopeButton& Stop() { return stop_; }
  CScopeButton& RealTimeEye() { return realTimeEye_; }
  CScopeButton& Scaling() { return scaling_; }
  CScopeButton& LoadMask() { return loadMask_; }
  CScopeButton& Automask() { return automask_; }
  CScopeButton& Align() { return align_; }
  CScopeButton& Clear() { return clear_; }
  CScopeCheck& Invert() { return invert_; }
  CScopeCheck& UseFileSetup() { return useFileSetup_; }
  CScopeCheck& StopOnFailure() { return stopOnFailure_; }
  CScopeCheck& Averaging() { return averaging_; }
  CScopeContinuous& Averages() { return averages_; }
  CScopeContinuous& Limit() { return limit_; }
  CScopeComboBox& RunUntil() { return runUntil_; }
  CScopeComboBox& Source() { return source_; }
  CScopeTitle& SourceText() { return sourceText_; }
  CScopeTitle& MaskTitle() { return maskTitle_; }
  uint32_t StartImage() const { return startImage_; }
  uint32_t StopImage() const { return stopImage_; }

 private:
  void SetRunImages(bool active);

  CScopeCheck enable_;
  CScopeGroupTitle startStopGroup_, runUntilGroup_, optionsGroup_, selectionGroup_;
  CScopeButton start_, stop_;
  CScopeButton realTimeEye_, scaling_, loadMask_, automask_, align_, clear_;
  CScopeTitle sourceText_, averagesTitle_, maskTitle_;
  CScopeComboBox source_, runUntil_;
  CScopeContinuous limit_;
  CScopeCheck stopOnFailure_, averaging_, invert_, useFileSetup_;
  CScopeContinuous averages_;
  uint32_t startImage_ = 0, stopImage_ = 0;
};

class CMaskStartDlg : public CScopeDlg {
 public:
  static constexpr uint32_t kStartImage = 701, kStopImage = 702;

  CMaskStartDlg();
  BOOL OnInitDialog() override;
  void OnControlChanged(CScopeCtrl* changed) override;
  void OnStdButton(CScopeButton* button, int32_t id) override;
  // Start checked while the run flag is set, Stop otherwise.
  void UpdateRunButtons();

  CScopeButton& Start() { return start_; }
  CScopeButton& Stop() { return stop_; }

 private:
  CScopeButton start_, stop_;
};
