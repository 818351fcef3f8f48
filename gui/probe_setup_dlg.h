// The "Probe Setup" sheet (853): one page per input showing what probe is attached and what it
// can do, with the user's probe settings: the attenuation of a user-defined probe, the input
// kind, adapters, heads, the probe's own settings groups and external scaling. A page is a view
// over its input's probe controls; it hides what the probe does not have and closes up the rows.
// The head add/edit dialog (2336) edits the head label and type the head buttons store. The
// probe dialog interface (cProbeDlgV01IF, gui/probe_cal_dlg.h) refreshes an open page.
#pragma once
#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "gui/layout_node.h"
#include "gui/scope_continuous.h"
#include "gui/scope_controls.h"
#include "gui/scope_dlg.h"
#include "gui/scope_label_combo.h"
#include "gui/scope_picture.h"
#include "gui/scope_prop_sheet.h"
#include "gui/scope_text_window.h"
#include "probes/probe.h"
#include "probes/probe_controls.h"
#include "probes/probe_settings.h"

class cDlgMgr;

constexpr int32_t kProbeSetupDialogId = 853;
// What the buttons that open the probe dialogs say first while those dialogs are disabled.
constexpr const char* kProbeDialogsNotice =
    "Probe dialogs are under construction.\nPlease do not submit defects for these dialogs at this time.";
constexpr int32_t kProbeHeadDialogId = 2336;
// The popup menu "Configure Probe System" the main window shows for the page's button.
constexpr int32_t kConfigureProbeMenuId = 2316;

// The signal path pictures of a page: three pictures and the header picture.
struct sProbePathPictures {
  std::array<int32_t, 3> path;
  int32_t header;
};
// The pictures of input n's page for the input kind (differential or single-ended).
sProbePathPictures ProbePathPictures(int32_t input, bool differential);

// Around a button of another dialog that opens the probe setup sheet: before it opens, the notice
// while the probe dialogs are disabled; after, the sheet on the page of the button's input.
void NoticeWhileProbeDialogsDisabled(HWND owner);
void SelectProbeSetupPageOf(cDlgMgr* mgr, int32_t page);

class CProbeChanSetupDlg : public CScopePropPage {
 public:
  static constexpr int32_t kConfigureId = 57033, kCalibrateId = 56714;
  static constexpr int32_t kHeaderFrameId = 26229, kHeaderTextId = 26231, kSystemTextId = 26230;
  static constexpr int32_t kAttenTitleId = 26237, kAttenDecibelsId = 26234;
  static constexpr int32_t kGroupTitleIds[kMaxProbeCtrlGrps] = {26256, 26258, 26260, 26261};
  static constexpr int32_t kAdapterTitleIds[kProbeAdapterSlots] = {26246, 26244, 26235, 26236,
                                                                       26242};
  static constexpr int32_t kAdapterTextIds[kProbeAdapterSlots] = {26245, 26241, 26238, 26240,
                                                                      26243};
  static constexpr int32_t kHeadFrameId = 26257, kAttachedTitleId = 26255, kHeadLabelTitleId = 26259;
  static constexpr int32_t kSignalTitleId = 26239, kDifferentialId = 26206, kModelLineId = 26233;
  static constexpr int32_t kScalingTitleId = 26251, kScalingTitle2Id = 26252,
                           kScalingUnitsTitleId = 25438, kGainTitleId = 26253,
                           kGainDecibelsId = 26232, kOffsetTitleId = 26254;
  static constexpr int32_t kPictureIds[3] = {26249, 26270, 26268};
  static constexpr int32_t kHeaderPictureId = 26262;
  static constexpr int32_t kTemplateIds[kProbeInputs] = {2305, 2306, 2307, 2308};
  // Heights of the rows (pixels): a text line, a settings group, the attenuation row, the
  // header frame's margin, the head block with and without heads in use and its input-kind row.
  static constexpr double kLineHeight = 14.5;
  static constexpr int32_t kGroupRowHeight = 40, kAttenRowHeight = 70, kFrameMargin = 18;
  static constexpr int32_t kHeadBlockInUse = 151, kHeadBlockPlain = 100, kInputKindRow = 63;

  CProbeChanSetupDlg(int32_t input, CScopePropSheet* sheet);
  BOOL OnInitDialog() override;
  // The page update: with the changed control, or null for all of it.
  void OnControlChanged(CScopeCtrl* changed) override;
  CScopeCtrl* GetControlForRecord(sControl* record) override;
  void OnStdButton(CScopeButton* button, int32_t id) override;
  void OnBeforeOpenDialog(CScopeButton* button) override;
  int32_t OnAfterOpenDialog(CScopeButton* button, int32_t result) override;

  int32_t Input() const { return input_; }
  // What the page shows, for its readers and tests.
  const std::vector<std::string>& HeaderLines() const { return headerLines_; }
  const std::vector<std::string>& SystemLines() const { return systemLines_; }
  const std::vector<std::string>& ModelLines() const { return modelLines_; }
  const std::vector<std::string>& AdapterLines(int32_t slot) const {
    return adapterLines_[static_cast<size_t>(slot)];
  }
  const std::string& PageTitle() const { return title_; }
  sProbePathPictures Pictures() const { return pictures_; }
  CScopeContinuous& AttenField() { return atten_; }
  CScopeContinuous& GainField() { return gain_; }
  CScopeButton& AddHead() { return addHead_; }
  CScopeButton& DeleteHead() { return deleteHead_; }
  CScopeButton& DeleteAll() { return deleteAll_; }
  CScopeComboBox& HeadEntries() { return headEntry_; }
  CScopeComboBox& AttachedHead() { return headType_; }
  CScopeComboBox& SettingsGroup(int32_t g) { return groups_[static_cast<size_t>(g)]; }
  CScopeTitle& SettingsGroupTitle(int32_t g) { return groupTitles_[static_cast<size_t>(g)]; }
  CScopeGroupTitle& AttenTitle() { return attenTitle_; }
  CScopeTitle& ScalingTitle() { return scalingTitle_; }
  CScopeGroupTitle& HeadFrame() { return headFrame_; }
  CScopeRadio& InputKind() { return inputKind_; }
  CScopeTextWindow& AdapterText(int32_t slot) { return adapterTexts_[static_cast<size_t>(slot)]; }
  // The heights the last update gave the head block and the header frame.
  int32_t HeadBlockHeight() const { return headBlockHeight_; }
  int32_t HeaderFrameHeight() const { return headerFrameHeight_; }

 private:
  void BuildAll();
  void BindAttenField();
  void BindGainField();
  void ShowScaling();
  void ShowAdapters();
  void ShowHeads();
  void ShowSettings();
  void WriteTexts();
  void WriteSystemText();
  void PlaceColumns();
  // Nodes of the page's layout tree: a column's root at its control's place, and a control at
  // (dx, dy) from its parent's corner, first given `height` when that is not negative.
  sLayoutNode* LayoutRoot(CScopeCtrl& control);
  sLayoutNode* LayoutAt(sLayoutNode* parent, CScopeCtrl& control, int32_t dx, int32_t dy,
                        int32_t height = -1);
  sControl* Control(int32_t id) const;

  int32_t input_;
  std::string title_;
  sProbePathPictures pictures_{};
  std::vector<std::string> headerLines_, systemLines_, modelLines_;
  std::array<std::vector<std::string>, kProbeAdapterSlots> adapterLines_;
  int32_t settingsHeight_ = 0, headBlockHeight_ = 0, headerFrameHeight_ = 0;

  CScopeButton configure_{CScopeButton::kCaptionFixed}, calibrate_{CScopeButton::kCaptionFixed};
  CScopeGroupTitle headerFrame_;
  CScopeTextWindow headerText_{CScopeTextWindow::kScrollNone, CScopeTextWindow::kOptionLog};
  CScopeTextWindow systemText_{CScopeTextWindow::kScrollNone, CScopeTextWindow::kOptionLog};
  CScopeGroupTitle attenTitle_;
  CScopeContinuous atten_;
  CScopeRadio attenUnits_;
  std::array<CScopeTitle, kMaxProbeCtrlGrps> groupTitles_;
  std::array<CScopeComboBox, kMaxProbeCtrlGrps> groups_;
  std::array<CScopeTitle, kProbeAdapterSlots> adapterTitles_;
  static constexpr int32_t kLog = CScopeTextWindow::kOptionLog, kNoScroll = CScopeTextWindow::kScrollNone;
  std::array<CScopeTextWindow, kProbeAdapterSlots> adapterTexts_{{{kNoScroll, kLog},
                                                                  {kNoScroll, kLog},
                                                                  {kNoScroll, kLog},
                                                                  {kNoScroll, kLog},
                                                                  {kNoScroll, kLog}}};
  CScopeGroupTitle headFrame_;
  CScopeTitle attachedTitle_, headLabelTitle_;
  CScopeComboBox headType_, headEntry_;
  CScopeButton addHead_{CScopeButton::kCaptionFixed}, editHead_{CScopeButton::kCaptionFixed},
      deleteHead_{CScopeButton::kCaptionFixed}, deleteAll_{CScopeButton::kCaptionFixed};
  CScopeGroupTitle signalTitle_;
  CScopeRadio inputKind_;
  CScopeTextWindow modelLine_{CScopeTextWindow::kScrollNone, CScopeTextWindow::kOptionLog};
  CScopeTitle scalingTitle_, scalingTitle2_, scalingUnitsTitle_, gainTitle_, offsetTitle_;
  CScopeComboBox scalingUnits_;
  CScopeContinuous gain_, offset_;
  CScopeRadio gainUnits_;
  std::array<CScopePicture, 3> paths_;
  CScopePicture headerPicture_;
  std::vector<sDlgCtrlEntry> rows_;
  // The layout tree of the shown rows, built anew by each full update.
  std::deque<sLayoutNode> layout_;
};

class CProbeSetupDlg : public CScopePropSheet {
 public:
  static constexpr int32_t kDefaultX = 0;
  static constexpr int32_t kDefaultY = 18;

  explicit CProbeSetupDlg(HWND parent = HWND());
  ~CProbeSetupDlg() override;
  BOOL OnInitDialog() override;

  // The page of an input (null when the sheet has none); the active page's input (0: none).
  CProbeChanSetupDlg* FindChannelPage(int32_t input) const;
  bool SelectSetupPage(int32_t input);
  int32_t GetChannelPageInput() const;
  std::vector<int32_t> PageInputs() const;

 private:
  std::vector<std::unique_ptr<CProbeChanSetupDlg>> pages_;
};

// "Add/Edit User Defined Head": the head label (control 16) and head type (15) of the input of
// the setup sheet's active page (input 1 when the sheet is not open).
class CProbeHeadAddEditDlg : public CScopeDlg {
 public:
  static constexpr int32_t kLabelTitleId = 26289, kLabelId = 56987, kTypeTitleId = 26291,
                           kTypeId = 56988;
  static constexpr int32_t kDefaultX = 75;
  static constexpr int32_t kDefaultY = 50;

  CProbeHeadAddEditDlg();
  BOOL OnInitDialog() override;
  int32_t Input() const { return input_; }
  CScopeLabelCombo& Label() { return label_; }
  CScopeComboBox& Type() { return type_; }

 private:
  int32_t input_ = 0;
  CScopeTitle labelTitle_, typeTitle_;
  CScopeLabelCombo label_;
  CScopeComboBox type_;
};
