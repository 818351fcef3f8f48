// "Measurement Setup" (dialog 185, titled "Enter Measurement Info"): the picture, name and
// sources of the measurement about to be placed (or changed), and only the groups of settings
// that measurement uses, stacked under the "Measurement" group. The view hands it the name, the
// picture, the layout kind (0-11), the edge flags (bit 0: source 1 has an edge choice, bit 1:
// source 2) and the source count before it opens it; OK lets the view place the measurement,
// Cancel abandons it, and both switch the general-purpose marker off. Every item edits its
// setting of the measurement setup (group 35) directly; the dialog keeps no values of its own.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gui/scope_dlg.h"
#include "gui/scope_picture.h"
#include "gui/view_meas_commands.h"

class CScopeComboBox;
class CScopeRadio;

// The picture the dialog shows until a measurement's is set (48 x 32, the source drawn in colour
// 54, a second source in colour 64).
constexpr int32_t kMeasSetupPictureBitmap = 2761;

class CMeasSrcDlg : public CScopeDlg {
 public:
  // Items of the "Measurement" group.
  static constexpr int32_t kPictureId = 25504, kNameId = 25505;
  static constexpr int32_t kSource1LabelId = 25194, kSource1Id = 56658;
  static constexpr int32_t kSource2LabelId = 25195, kSource2Id = 53007;
  // Radio groups (their first button binds) and the further buttons.
  static constexpr int32_t kAreaId = 53018, kRmsTypeId = 53019, kJitterTypeId = 53068;
  static constexpr int32_t kReadoutId = 53064, kEdges1Id = 53024, kEdges2Id = 53105;
  static constexpr int32_t kToId = 53106, kIdealClockId = 53107, kUnitsId = 53052;
  // The "Ideal Frequency" group's other items.
  static constexpr int32_t kAutomaticId = 53129, kNominalLabelId = 26609, kNominalId = 53108;
  static constexpr int32_t kSecondRateId = 53126, kSeeSerialId = 26663;
  static constexpr int32_t kLoopBandwidthLabelId = 26610, kLoopBandwidthId = 53125;
  // "NCycle Parameters", "Eye Pattern Definition", "Delta Time Definition", "Peak Definition".
  static constexpr int32_t kNLabelId = 25999, kNId = 53069, kStartCycleLabelId = 26000,
                           kStartCycleId = 53070;
  static constexpr int32_t kEyeAfterLabelId = 25807, kEyeAfterId = 53071;
  static constexpr int32_t kEyeStartLabelId = 25808, kEyeStartId = 53056;
  static constexpr int32_t kEyeStopLabelId = 25809, kEyeStopId = 53057;
  static constexpr int32_t kFromEdgeLabelId = 25269, kFromEdgeId = 53036, kFromDirId = 53037,
                           kFromLevelId = 53038;
  static constexpr int32_t kToEdgeLabelId = 25270, kToEdgeId = 53040, kToDirId = 53041,
                           kToLevelId = 53039;
  static constexpr int32_t kFromDirLabelId = 25271, kToDirLabelId = 25272,
                           kFromLevelLabelId = 25273, kToLevelLabelId = 25274;
  static constexpr int32_t kPeakLevelLabelId = 25508, kPeakLevelId = 53051;
  static constexpr int32_t kPeak1LabelId = 25510, kPeak1Id = 53049;
  static constexpr int32_t kPeak2LabelId = 25511, kPeak2Id = 53050;
  static constexpr int32_t kHelpId = 32300, kContextHelpId = 32301;

  // The group boxes, in the order the kinds place them.
  enum eGroup : int32_t {
    kGroupMeasurement,
    kGroupEdges1,
    kGroupTo,
    kGroupEdges2,
    kGroupArea,
    kGroupRmsType,
    kGroupJitterType,
    kGroupReadout,
    kGroupNCycle,
    kGroupIdeal,
    kGroupUnits,
    kGroupPeak,
    kGroupEye,
    kGroupDeltaTime,
    kGroupCount
  };
  static constexpr int32_t kFirstGroupBoxId = 25520;  // group g's box: 25520 + g
  // The space between stacked groups (pixels).
  static constexpr int32_t kGroupGap = 4;
  static constexpr int32_t kLastKind = 11;

  CMeasSrcDlg();
  ~CMeasSrcDlg() override;

  // The name shown (null: "Measurement"); a new one lays an open dialog out again.
  void SetMeasurementName(const char* name);
  // The picture and the type it shows (0 keeps both), then the sources' colours put into it.
  void SetPicture(int32_t bitmapId, int32_t type);
  // The layout kind, the edge flags and the source count; an open dialog is laid out again.
  void SetLayout(int32_t kind, int32_t flags, int32_t sourceCount);
  // The refresh hook: the picture, the general-purpose marker and the layout (see the source).
  void OnControlChanged(CScopeCtrl* changed) override;
  // The source list stands for (35, 5), (35, 6), (35, 46) and (43, 25); the "N" field for
  // (35, 69).
  CScopeCtrl* GetControlForRecord(sControl* record) override;
  BOOL OnInitDialog() override;
  // OK and Cancel switch the general-purpose marker off first.
  void OnStdButton(CScopeButton* button, int32_t id) override;

  // Shows the stored kind's groups, stacks them and fits the dialog around them.
  void Layout();

  // ---- what tests and the view read
  int32_t Kind() const { return kind_; }
  int32_t Flags() const { return flags_; }
  int32_t SourceCount() const { return sourceCount_; }
  const std::string& MeasurementName() const { return name_; }
  int32_t PictureId() const { return pictureId_; }
  int32_t PictureType() const { return pictureType_; }
  // A control of the dialog by item id (a further radio button: its group); null for none.
  CScopeCtrl* Item(int32_t id) const;
  CScopeCtrl* GroupBox(int32_t group) const;
  CScopePicture& Picture() { return picture_; }
  // The groups the stored layout places, in order (the "Measurement" group first).
  std::vector<int32_t> PlacedGroups() const;

 private:
  struct sItem {
    int32_t id;
    std::unique_ptr<CScopeCtrl> control;
  };
  CScopeCtrl* Add(int32_t id, std::unique_ptr<CScopeCtrl> control);
  void ShowItem(int32_t id, int32_t state);
  void LabelItem(int32_t id, const char* text);
  void LayoutIdealFrequency(bool shown);
  void StackGroups(const std::vector<int32_t>& groups);
  void PointMarkerAtMeasurement();

  std::vector<sItem> items_;
  CScopePicture picture_;
  CScopeComboBox* source1_ = nullptr;
  CScopeRadio* edges1_ = nullptr;
  CScopeRadio* edges2_ = nullptr;
  int32_t kind_ = 1;
  int32_t flags_ = 0;
  int32_t sourceCount_ = 1;
  std::string name_;
  int32_t pictureId_ = kMeasSetupPictureBitmap;
  int32_t pictureType_ = 0;
  SIZE firstSize_{};
};
