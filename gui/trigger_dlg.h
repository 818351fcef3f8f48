// The "Trigger Setup" dialog (126): trigger mode, sweep, the advanced sub-mode, an illustration of
// the trigger condition and one page of controls for the mode in force. Every value it shows is a
// trigger setting (group 3), a channel's trigger level or slope (groups 9-12) or the digital slope
// (group 13); the dialog keeps only its layout: which page stands where.
//
// The template holds every page's controls far below the visible strip, each page a block of its
// own. Showing a page moves its controls under an anchor control by a pixel offset; hiding it
// returns them home. Pages nest four levels deep (mode, sub-mode, a third choice, a fourth choice)
// and after each change the window is fitted to a frame of the page in view.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gui/scope_bitmap.h"
#include "gui/scope_dlg.h"

class CScopeCtrl;
class CScopePicture;
struct sControl;

constexpr int32_t kTriggerSetupDialogId = 126;
constexpr int32_t kTriggerActionDialogId = 25915;
constexpr int32_t kPatternStateDialogId = 762;

// The pattern symbol of input row `row` (0-5) for pattern value `value` (0-5); 0 outside.
uint32_t TriggerPatternSymbol(int32_t row, int32_t value);

// Where a page goes when shown: its first control lands dx pixels right of its own home x and its
// top dy pixels below the anchor's bottom edge.
struct sTrigPageAnchor {
  int32_t anchor = 0;
  int32_t dx = 0;
  int32_t dy = 0;
};

// A change row: the reaction to a changed choice setting of the trigger group while the page
// indices match (-1 matches any page at that level).
struct sTrigDlgChange {
  int32_t group = 0;
  int32_t id = 0;
  int32_t first = -1, second = -1, third = -1;
  int32_t routine = 0;
};

// A source binding row: while the source list's value s lies in [low, high], the target shows
// setting (group + s - low, id) (rule 1) or (group, id) (rule 0), in the colour of s.
struct sTrigSourceBinding {
  int32_t sourceList = 0;
  int32_t first = -1, second = -1, third = -1;
  int32_t target = 0;
  int32_t slot = 0;
  int32_t rule = 0;
  int32_t group = 0, id = 0;
  int32_t low = 0, high = 0;
};

class CTriggerDlg : public CScopeDlg {
 public:
  // Permanent controls.
  static constexpr int32_t kModeFrameId = 25095;
  static constexpr int32_t kModeId = 40202;       // (3, 2)
  static constexpr int32_t kSubModeListId = 40316;  // (3, 116)
  static constexpr int32_t kSweepId = 40200;      // (3, 0)
  static constexpr int32_t kIllustrationId = 25173;
  static constexpr int32_t kConditioningId = 56652;
  static constexpr int32_t kTriggerActionId = 56962;
  // Edge and glitch.
  static constexpr int32_t kEdgeBoxId = 25058;
  static constexpr int32_t kEdgeSizeId = 25142;
  static constexpr int32_t kLevelCaptionId = 25060;
  static constexpr int32_t kEdgeSourceId = 40207;   // (3, 7)
  static constexpr int32_t kEdgeLevelId = 56600;
  static constexpr int32_t kEdgeSlopeId = 56617;
  static constexpr int32_t kGlitchBoxId = 26665;
  static constexpr int32_t kGlitchSizeId = 26607;
  static constexpr int32_t kWidthCaptionId = 25061;
  static constexpr int32_t kWidthId = 40210;        // (3, 10)
  static constexpr int32_t kGlitchSourceId = 40310; // (3, 110)
  static constexpr int32_t kGlitchLevelId = 56601;
  static constexpr int32_t kGlitchPolarityId = 40209;  // (3, 9)
  // Delay.
  static constexpr int32_t kDelayFrameId = 25064;
  static constexpr int32_t kDelayByBoxId = 25098;
  static constexpr int32_t kTriggerOnBoxId = 25067;
  static constexpr int32_t kArmLevelCaptionId = 25069;
  static constexpr int32_t kTrigLevelCaptionId = 25073;
  static constexpr int32_t kEventLevelCaptionId = 25071;
  static constexpr int32_t kArmSourceId = 40269;     // (3, 69)
  static constexpr int32_t kArmLevelId = 56602;
  static constexpr int32_t kArmSlopeId = 40270;
  static constexpr int32_t kEventSourceId = 40271;   // (3, 71)
  static constexpr int32_t kEventLevelId = 56603;
  static constexpr int32_t kEventSlopeId = 40272;
  static constexpr int32_t kDelaySourceId = 40273;   // (3, 73)
  static constexpr int32_t kDelayLevelId = 56604;
  static constexpr int32_t kDelaySlopeId = 40274;
  // Pattern and state.
  static constexpr int32_t kPatternFrameId = 25093;
  static constexpr int32_t kStateFrameId = 25130;
  static constexpr int32_t kPatternBoxId = 25172;
  static constexpr int32_t kWhenPatternBoxId = 25497;
  static constexpr int32_t kDefinePatternId = 56622;
  static constexpr int32_t kFirstPatternImageId = 40214;  // (3, 14) .. (3, 17)
  static constexpr int32_t kPatternTextId = 40256;
  static constexpr int32_t kLogicTypeId = 40264;
  // Violation.
  static constexpr int32_t kViolationFrameId = 25075;
  static constexpr int32_t kViolationTypeBoxId = 25078;
  static constexpr int32_t kViolationTypeId = 40291;
  static constexpr int32_t kDataBoxId = 25115;
  static constexpr int32_t kDataSourceId = 40208;    // (3, 8)
  static constexpr int32_t kHighThresholdCaptionId = 25109;
  static constexpr int32_t kLowThresholdId = 56614;
  static constexpr int32_t kHighThresholdId = 56615;
  static constexpr int32_t kSetupHoldFrameId = 25113;
  static constexpr int32_t kClockBoxId = 25105;
  static constexpr int32_t kSetupHoldModeBoxId = 25128;
  static constexpr int32_t kClockSourceId = 40294;   // (3, 94)
  static constexpr int32_t kClockLevelId = 56613;
  static constexpr int32_t kClockSlopeId = 40295;
  static constexpr int32_t kSetupTimeId = 40300;     // (3, 100)
  static constexpr int32_t kTransitionBoxId = 25117;
  static constexpr int32_t kRuntDirectionBoxId = 25122;
  static constexpr int32_t kRuntTimeQualId = 40311;
  static constexpr int32_t kRuntTimeCaptionId = 25123;
  static constexpr int32_t kWidthDirectionBoxId = 25096;
  static constexpr int32_t kWidthPolarityId = 40317;
  // TV.
  static constexpr int32_t kTvFrameId = 25079;
  static constexpr int32_t kTvLinesBoxId = 25076;
  static constexpr int32_t kTvSourceBoxId = 25084;
  static constexpr int32_t kTvSourceId = 40275;      // (3, 75)
  static constexpr int32_t kTvLevelId = 56616;
  static constexpr int32_t kTvStandardFrameId = 25147;
  static constexpr int32_t kTvUserFrameId = 25135;
  static constexpr int32_t kTvRangeBoxId = 25145;
  static constexpr int32_t kTvUserPolarityId = 40281;
  static constexpr int32_t kTvEdgeCaptionId = 25140;
  static constexpr int32_t kTvEdgeNumberId = 40280;
  static constexpr int32_t kTvMinCaptionId = 25138;
  static constexpr int32_t kTvMaxCaptionId = 25139;
  static constexpr int32_t kTvMaxTimeId = 40287;
  static constexpr int32_t kTvTriggerOnId = 25134;
  static constexpr int32_t kTvUserEdgeId = 40282;
  // Serial.
  static constexpr int32_t kSerialFrameId = 25692;
  static constexpr int32_t kSerialSourceId = 40321;  // (3, 121)
  static constexpr int32_t kSerialLevelId = 56913;
  static constexpr int32_t kSerialPatternTextId = 25698;
  static constexpr int32_t kSerialPolarityId = 40320;
  static constexpr int32_t kSerialSymbolsId = 40323;
  // The help line.
  static constexpr int32_t kHelpLineId = 26606;

  // Layout figures in pixels.
  static constexpr int32_t kMinimumWidth = 408;
  static constexpr int32_t kBottomMargin = 20;
  static constexpr int32_t kEventWidening = 42;
  static constexpr int32_t kKrnTvShortening = 52;
  static constexpr int32_t kDataBoxWidth = 300;
  static constexpr int32_t kDataBoxWidthNarrow = 248;
  static constexpr int32_t kDataBoxHeight = 59;
  static constexpr int32_t kKrnLinesNarrowing = 105;
  // Colours: the field background and the source colour slots.
  static constexpr int32_t kFieldBkColour = 32;
  // The text of the value fields that no source colours.
  static constexpr int32_t kFieldTextColour = 53;
  static constexpr int32_t kFirstColourSlot = 45;
  static constexpr int32_t kColourSlotCount = 5;

  CTriggerDlg();
  ~CTriggerDlg() override;

  BOOL OnInitDialog() override;
  void OnControlChanged(CScopeCtrl* changed) override;
  CScopeCtrl* GetControlForRecord(sControl* record) override;
  int32_t EndOk() override;
  int32_t EndCancel() override;

  // The control of an item (a radio group answers for each of its buttons); null for none.
  CScopeCtrl* Item(int32_t id) const;

  // Page indices and the illustration.
  int32_t FirstPage() const { return page_[0]; }
  int32_t SecondPage() const { return page_[1]; }
  int32_t ThirdPage() const { return page_[2]; }
  int32_t FourthPage() const { return page_[3]; }
  int32_t IllustrationBitmap() const { return illustration_; }
  bool ButtonsShifted() const { return shifted_; }
  // The overlay positions the last pattern or state drawing used (x, y per input, in order).
  const std::vector<POINT>& OverlayPositions() const { return overlays_; }

  // Illustrations: the colour slot (45-49) takes the palette colour `colour`; the picture and the
  // slope images redraw when a slot changed.
  void SetColorSlot(int32_t slot, int32_t colour);
  void RepaintColorControls();
  void UpdateIllustration(CScopeCtrl* control);
  void UpdateSerialPatternText();

 private:
  struct sItem {
    int32_t id;
    std::unique_ptr<CScopeCtrl> control;
  };
  enum ePage : int32_t;
  struct sPage {
    std::vector<CScopeCtrl*> controls;
    sTrigPageAnchor anchor;
  };

  CScopeCtrl* Add(int32_t id, std::unique_ptr<CScopeCtrl> control);
  void BuildPages();
  void ShowPage(int32_t page, bool refresh = false);
  void ShowPageAt(int32_t page, const sTrigPageAnchor& anchor, bool refresh);
  void HidePage(int32_t page);
  void HelpLineUnder(int32_t anchor, bool refresh = false);
  // Puts a page's controls above their siblings: a page shown inside another page's frame would
  // otherwise lie under that frame, which paints its inside.
  void RaisePage(int32_t page);
  void FitToFrame(int32_t frame, int32_t extraWidth = 0, int32_t extraHeight = 0);
  void ShowItem(int32_t id, int32_t state);
  void Caption(int32_t id, const char* text);
  void ColourList(int32_t id);
  void ResizeItem(int32_t id, int32_t width, int32_t height);

  // The page levels.
  void ShowLevel(int32_t level);
  void HideLevel(int32_t level);
  void SwitchLevel(int32_t level);
  void ShowFirst(int32_t value);
  void HideFirst(int32_t value);
  void ShowSecond(int32_t value);
  void HideSecond(int32_t value);
  void ShowThird(int32_t value);
  void HideThird(int32_t value);
  void ShowFourth(int32_t value);
  void HideFourth(int32_t value);
  void BuildTvUserPage();

  // The visibility rules.
  void EdgeGlitchLevelRule();
  void DelayLevelRule();
  void RuntRule();
  void DataThresholdRule();
  void WidthCaptionRule();
  void RunChange(int32_t routine);

  // Source binding.
  void BindSourceControls();
  void ApplySourceBindings();
  void ApplySourceBinding(const sTrigSourceBinding& row);
  bool RowInView(const sTrigSourceBinding& row) const;

  // Illustrations.
  void SetSlopeImages();
  void ApplyModelVariant();
  void DrawPatternIllustration();
  void DrawStateIllustration();
  void Overlay(int32_t k, uint32_t bitmapId, int32_t x, int32_t y);

  std::vector<sItem> items_;
  std::vector<sPage> pages_;
  std::vector<sTrigSourceBinding> bindings_;
  std::array<int32_t, 4> page_{{-1, -1, -1, -1}};
  int32_t illustration_ = -1;
  bool shifted_ = false;
  bool slotsChanged_ = true;
  bool initialised_ = false;
  bool ready_ = false;  // the window's layout is made
  SIZE edgeBox_{};
  int32_t glitchBoxHeight_ = 0;
  int32_t modeFrameWidth_ = 0;
  std::array<std::unique_ptr<CScopeBitmap>, 6> overlayBitmaps_;
  std::vector<POINT> overlays_;
};
