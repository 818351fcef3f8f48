// The "Markers Setup" dialog (127): the marker mode, the sources of markers A and B and their
// positions. Every item shows a setting of the marker group by item id; the dialog only decides
// which items the mode shows and how tall it is: the marker rows go in track measurements and
// with the markers off, the level column in track waveforms, where a marker on a source whose
// marker time is a level shows its time in a level edit labelled "Y".
#pragma once
#include <cstdint>

#include "gui/scope_continuous.h"
#include "gui/scope_controls.h"
#include "gui/scope_dlg.h"
#include "gui/scope_picture.h"

constexpr int32_t kMarkersDialogId = 127;

class CMarkersDlg : public CScopeDlg {
 public:
  // Items bound by id: (group, id) = ((item - 39000) / 400, (item - 39000) mod 400).
  static constexpr int32_t kModeId = 47000;  // (20, 0), "Off"; its buttons follow
  static constexpr int32_t kManualId = 25152, kTrackWaveformsId = 25151,
                           kTrackMeasurementsId = 25153;
  static constexpr int32_t kSourceAId = 47002, kSourceBId = 47003;
  static constexpr int32_t kAxId = 47004, kBxId = 47005, kAyId = 47006, kById = 47007;
  // The level edits of Ax and Bx, bound to them when the dialog opens.
  static constexpr int32_t kAxLevelId = 56893, kBxLevelId = 56894;
  static constexpr int32_t kModeGroupId = 25178, kMarkerAGroupId = 25170, kMarkerBGroupId = 25171;
  static constexpr int32_t kPictureAId = 25587, kPictureBId = 25588;
  static constexpr int32_t kAxTitleId = 25167, kBxTitleId = 25169, kAyTitleId = 25166,
                           kByTitleId = 25168, kAxLevelTitleId = 25722, kBxLevelTitleId = 25723;
  static constexpr int32_t kPictureA = 610, kPictureB = 611;
  static constexpr int32_t kMarkerColour = 29, kMarkerHighlight = 32;
  // The display kind whose marker time is a level.
  static constexpr int32_t kLevelDisplayKind = 5;

  // The item groups shown or hidden together.
  enum eItemGroup { kSources, kAx, kBx, kAy, kBy, kAxLevel, kBxLevel, kItemGroups };

  CMarkersDlg();
  ~CMarkersDlg() override;
  BOOL OnInitDialog() override;
  // Runs when no control, the mode or (in track waveforms) a source changed: shows the mode's
  // items and gives the dialog the mode's height.
  void OnControlChanged(CScopeCtrl* changed) override;
  // The mode chosen while a histogram or mask-test override holds the markers: the "Markers"
  // panel takes the text windows back and the change is committed.
  void OnRadioClicked(CScopeCtrl* radio) override;
  // Activated otherwise than by a click and outside a change from the screen: the bottom bar
  // shows the "Logic" tab when it is the active one, else the "Markers" tab, and the settings
  // change is committed.
  void OnActivated(int32_t state) override;
  static constexpr int32_t kActivatedNotByClick = 1;

  bool GroupShown(int32_t group) const { return shown_[group] != 0; }
  bool LevelColumnShown() const { return levelColumn_ != 0; }
  bool MarkerRowsShown() const { return markerRows_ != 0; }
  // The marker rows' height (pixels; measured when the dialog opens, -1 before).
  int32_t MarkerRowsHeight() const { return rowsHeight_; }
  CScopeRadio& Mode() { return mode_; }
  CScopeComboBox& SourceA() { return sourceA_; }
  CScopeComboBox& SourceB() { return sourceB_; }
  CScopeContinuous& Ax() { return ax_; }
  CScopeContinuous& AxLevel() { return axLevel_; }
  CScopeContinuous& Bx() { return bx_; }
  CScopeContinuous& BxLevel() { return bxLevel_; }

 private:
  void ShowGroup(int32_t group, bool show);
  void FitToMode(int32_t mode);

  CScopeRadio mode_;
  CScopeComboBox sourceA_, sourceB_;
  CScopeContinuous ax_, bx_, ay_, by_, axLevel_, bxLevel_;
  CScopeGroupTitle modeGroup_, markerAGroup_, markerBGroup_;
  CScopePicture pictureA_, pictureB_;
  CScopeTitle axTitle_, bxTitle_, ayTitle_, byTitle_, axLevelTitle_, bxLevelTitle_;
  int32_t shown_[kItemGroups] = {1, 1, 1, 1, 1, 1, 1};
  int32_t levelColumn_ = 1, markerRows_ = 1;
  static constexpr int32_t kNotMeasured = -1;
  int32_t rowsHeight_ = kNotMeasured, fullHeight_ = kNotMeasured, width_ = kNotMeasured;
};
