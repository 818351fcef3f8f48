// The bottom graticule bar (dialog 140), under the waveform grid: run and stop, clear display,
// print, waveform brightness, the horizontal setup (time per division, position, reference
// point) and the trigger setup (trigger icon and level). In the front-panel interface the buttons
// are parked outside the bar and pictures show the run state and the trigger source instead, the
// fields read-only.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "gui/grat_bar_layout.h"
#include "gui/scope_continuous.h"
#include "gui/scope_controls.h"
#include "gui/scope_dlg.h"
#include "gui/scope_picture.h"
#include "gui/scope_tab.h"

#include "core/signal_set.h"

struct sTextWin;

// What the bottom bar needs of the subsystems it cannot reach: the signals that may feed an
// operator kind (the colour-grade tab collects those of kind 4). Installed by the application;
// the default allows none.
class cGratBottomNeighbours {
 public:
  virtual ~cGratBottomNeighbours() = default;
  virtual void AllowedSources(int32_t /*operatorKind*/, sSignalSet* /*out*/) {}
};
cGratBottomNeighbours& GratBottomNeighbours();  // never null
void InstallGratBottomNeighbours(std::unique_ptr<cGratBottomNeighbours> impl);  // null: defaults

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
  static constexpr int32_t kTopTabsId = 25622;
  static constexpr int32_t kBottomTabsId = 25624;
  // Tab kinds: the owner ids of the text panels a tab shows.
  static constexpr int32_t kTabMeasurements = 1;
  static constexpr int32_t kTabMarkers = 2;
  static constexpr int32_t kTabLogic = 3;
  static constexpr int32_t kTabHistogram = 4;
  static constexpr int32_t kTabMaskTest = 5;
  static constexpr int32_t kTabLimitTest = 6;
  static constexpr int32_t kTabColorGrade = 7;
  static constexpr int32_t kTabScales = 8;
  static constexpr int32_t kTabNavigation = 9;
  static constexpr int32_t kNoTab = 10;
  // Tab layouts: the top row shown (the measurement area hidden), or the bottom row (or none).
  static constexpr int32_t kTabsOnTop = 0;
  static constexpr int32_t kTabsBelow = 1;
  // The dialogs that come and go with the tabs.
  static constexpr int32_t kMaskStartDialog = 25654;
  static constexpr int32_t kNavigationDialog = 876;
  static constexpr int32_t kNavLaunchDialog = 884;
  static constexpr int32_t kTabHelpDialog = 25660;
  // The operator kind of the colour-grade database and the signal ids it may take.
  static constexpr int32_t kColourGradeOperatorKind = 4;
  static constexpr int32_t kColourGradeSourceIds = 55;
  // Context menus of the bar.
  static constexpr int32_t kControlMenu = 647;
  static constexpr int32_t kHorizontalMenu = 656;
  static constexpr int32_t kTriggerMenu = 654;
  // The General menu's "&Print..." the Print button sends to the view.
  static constexpr UINT kPrintCommand = 700;
  // The posted mark of the marker indicator's tabs (wParam: the indicator).
  static constexpr UINT kMarkIndicatorMessage = WM_APP + 0x331;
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
  static constexpr uint32_t kScaleArrowLeft = 217;
  static constexpr uint32_t kScaleArrowRight = 218;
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
  void OnStdButton(CScopeButton* button, int32_t id) override;
  // Without a control (the window shown again): the run state and trigger source shown now.
  void OnControlChanged(CScopeCtrl* changed) override;
  bool OnWheel(uint32_t keyFlags, int32_t delta, int32_t x, int32_t y) override;
  bool OnDialogMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

  // Run checked and Stop unchecked (running), or the reverse; the run-state pictures too in
  // front-panel style.
  void ShowRunStopState(int32_t running);
  void SetFrontPanelStyle(int32_t flag);
  int32_t FrontPanelStyle() const { return frontPanel_; }
  // The buttons and fields take their settings records (again: the bar may open before the
  // settings exist).
  void BindRecords();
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

  // ---- tabs (gui/grat_bottom_tabs.cpp)
  // When the mask differs: stored and the tabs rebuilt. Bit i stands for the i-th text panel of
  // the tab list.
  void SetTabMask(int32_t mask);
  void ChangeTabMask(int32_t clear, int32_t set);
  int32_t TabMask() const { return tabMask_; }
  int32_t TabCount() const { return static_cast<int32_t>(tabKinds_.size()); }
  int32_t TabKindAt(int32_t position) const;
  int32_t TabLayout() const { return tabLayout_; }
  // Selects the tab of that kind on both rows and runs the selection; the number of tabs
  // (nothing when no tab has the kind).
  int32_t SelectTabByKey(int32_t kind, bool setReadoutContext = true);
  // The selection of the tab at a position: the panels of its kind shown, the marker readout
  // context set (unless the tabs are only being rebuilt: the context is the markers' own then,
  // and a rebuild that follows a marker mode change must not undo it), the companions opened or
  // closed.
  void SelectTab(int32_t position, bool setReadoutContext = true);
  int32_t GetActiveTab() const { return kind_; }
  // The signals the colour-grade tab collected when it was last selected.
  const sSignalSet& ColourGradeSources() const { return colourGradeSources_; }
  // Tabs of the kind drawn marked (item data 1), the others not.
  void MarkTab(int32_t kind);
  void GetTabPanels(sTextWin** primary, sTextWin** secondary) const;
  // Opens or closes the dialogs that belong to the current tab.
  void UpdateCompanionDialogs();
  // The results pane's scroll bar: shown over the current tab's panel when it holds more rows
  // than it shows (tabs below in the graphical interface), hidden otherwise.
  void UpdateScrollBar();
  bool ScrollBarShown() const { return scrollShown_ != 0; }
  // The context menu of the current tab, 0 when there is none.
  int32_t GetTabContextMenu() const;
  // The context menu of a click at a point of the bar's client area (0: none).
  int32_t ContextMenuAt(POINT client) const;
  // The bar's frame for the interface mode and the tab layout.
  sBarFrame Frame() const;
  CScopeTab& TopTabs() { return topTabs_; }
  CScopeTab& BottomTabs() { return bottomTabs_; }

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
  void RebuildTabs();
  void ChooseTabPanels();
  void OnTabChange(HWND row);
  void SuspendTabPanels();

  CScopeButton run_, stop_, clear_, print_, brightness_, setupHorizontal_, setupTrigger_;
  CScopeButton leftRef_, centerRef_, rightRef_;
  CScopeContinuous scale_, position_, level_;
  CScopeTitle digitalText_;
  CScopeTab topTabs_, bottomTabs_;
  CScopePicture runPicture_, runPicture2_, stopPicture_, stopPicture2_, triggerPicture_;
  int32_t frontPanel_ = 1;
  int32_t running_ = 1;
  int32_t source_ = 0;
  int32_t variant_ = 0;
  int32_t delayed_ = 0;
  int32_t kind_ = kNoTab;
  int32_t previousKind_ = kNoTab;
  int32_t scrollShown_ = 0;
  int32_t tabMask_ = 0;
  bool rebuilding_ = false;  // a rebuild's own selection asks for no other mask
  std::vector<int32_t> tabKinds_;
  int32_t tabLayout_ = kTabsBelow;
  sTextWin* primaryPanel_ = nullptr;
  sTextWin* secondaryPanel_ = nullptr;
  RECT barRect_{};
  RECT appliedRect_{};
  sSignalSet colourGradeSources_{kColourGradeSourceIds};
};

// The delayed-sweep on (1) or off (0) action on the bottom bar; any other state returns state - 1.
int32_t QueueDelayedSweep(int32_t state);
// The open bar marks the tabs of the marker indicator's kind (from any thread: off the GUI
// thread the mark is posted to the bar's window).
void ShowMarkerIndicator(int32_t indicator);
