/*
 * Runs the trigger setup dialog as one tall template whose pages rest below the visible strip and
 * are moved up into view when the trigger settings select them. Blocks gives the rows; the
 * constructor makes the controls and BuildPages groups them. page_ holds up to four levels of
 * choice: mode, advanced sub-mode, its type and its qualifier. A level is hidden by its old value
 * before the new one is stored and shown. OnControlChanged rebinds fields to a new source, then
 * uses kChangeRows to switch a level or apply a visibility rule.
 */
#include "gui/trigger_dlg.h"

#include <algorithm>

#include "acquisition/acq_if.h"
#include "core/instrument_info.h"
#include "display/display_manager.h"
#include "gui/dlg_mgr.h"
#include "gui/scope_continuous.h"
#include "gui/scope_controls.h"
#include "gui/scope_picture.h"
#include "platform/ui/controls.h"
#include "platform/ui/window.h"
#include "settings/control.h"
#include "settings/control_db.h"
#include "settings/control_values.h"
#include "settings/settings_bracket.h"
#include "trigger/model/trig_group.h"
#include "trigger/model/trig_markers.h"

namespace trigger_dlg {

using Dlg = CTriggerDlg;

// Settings outside the trigger group that the level fields and slope buttons show.
constexpr int32_t kFirstChannelGroup = 9;
// Control numbers inside a channel's own group. Source s from 0 to 3 uses group 9 + s, so source 2
// takes its level from control 17 of group 11.
constexpr int32_t kChannelSlope = 16;
constexpr int32_t kChannelLevel = 17;
constexpr int32_t kChannelSecondLevel = 20;
constexpr int32_t kDigitalGroup = 13;
constexpr int32_t kDigitalSlope = 35;

// Trigger sources.
constexpr int32_t kFirstDigitalSource = 4;
constexpr int32_t kLastDigitalSource = 35;
constexpr int32_t kExternalSource = 36;
constexpr int32_t kLineSource = 37;
// Both ends belong to the range: 3 is the last channel and 36 the external source, and both give
// false. The rules below hide level fields for the sources it accepts.
bool IsDigital(int32_t s) { return s >= kFirstDigitalSource && s <= kLastDigitalSource; }

// Trigger modes and advanced sub-modes.
constexpr int32_t kModeEdge = 0, kModeGlitch = 1, kModeAdvanced = 2;
// Compared with kTrigAdvMode, which fills page_[1], and with kTrigAdvSelect, which the visibility
// rules read, so both settings have to use this numbering.
constexpr int32_t kSubPattern = 0, kSubState = 1, kSubDelay = 2, kSubViolation = 3, kSubTv = 4,
                  kSubSerial = 5;
// Values of kTrigViolType, held in page_[2]. Runt is 0 here although the template lists it last;
// the type group is a kRadio, which takes its captions from the setting, not from the rows.
constexpr int32_t kViolRunt = 0, kViolSetup = 1, kViolTransition = 2, kViolWidth = 3;
constexpr int32_t kTvUserDefined = 3;
constexpr int32_t kRuntEither = 2;
constexpr int32_t kSerialSymbolMax = 6;

// Items the template names without binding them (no setting behind them).
constexpr int32_t kFrameId = 25063, kSourceCaptionId = 25059;
constexpr int32_t kArmBoxId = 25065, kArmSourceCaptionId = 25068;
constexpr int32_t kTrigSourceCaptionId = 25072;
constexpr int32_t kDelayById = 40290, kDelayTimeCaptionId = 25103, kDelayTimeId = 40267;
constexpr int32_t kEventBoxId = 25066, kEventSourceCaptionId = 25070, kEventCountCaptionId = 25074;
constexpr int32_t kEventCountId = 40268;
constexpr int32_t kQualifierId = 40259, kLessCaptionId = 25137, kLessTimeId = 40261;
constexpr int32_t kGreaterCaptionId = 25136, kGreaterTimeId = 40260, kPatternTriggerOnId = 25572;
constexpr int32_t kPatternTimeoutId = 40318, kRangeMinId = 40262, kRangeMaxId = 40263;
constexpr int32_t kLogicTypeBoxId = 25141;
constexpr int32_t kDataSourceCaptionId = 25114, kLowThresholdCaptionId = 25108;
constexpr int32_t kClockSourceCaptionId = 25104, kClockLevelCaptionId = 25107;
constexpr int32_t kSetupHoldModeId = 40296, kSetupCaptionId = 25116, kHoldCaptionId = 25120;
constexpr int32_t kHoldTimeId = 40301;
constexpr int32_t kTransitionFrameId = 25106, kTransitionDirBoxId = 25148, kTransitionTimeCaptionId = 25118;
constexpr int32_t kTransitionQualId = 40297, kTransitionEdgeId = 40298;
constexpr int32_t kRuntFrameId = 25119, kRuntPolarityId = 40299;
constexpr int32_t kWidthDirectionId = 40289;
constexpr int32_t kTvStandardId = 40279, kTvSourceCaptionId = 25085, kTvLevelCaptionId = 25086;
constexpr int32_t kTvFieldCaptionId = 25087, kTvLineCaptionId = 25088, kTvFieldId = 40277;
constexpr int32_t kTvLineId = 40278, kTvPolarityId = 40276, kTvMinTimeId = 40288;
constexpr int32_t kSerialBoxId = 25693, kSerialSourceCaptionId = 25694, kSerialLevelCaptionId = 25695;
constexpr int32_t kSerialPatternCaptionId = 25699;
constexpr int32_t kSweepFrameId = 25146;
constexpr int32_t kContextHelpId = 32301, kHelpId = 32300;
// The kind of the board family's trigger conditioning dialog.
constexpr int32_t kConditioningKind = 6;

// Radio group members get ids of their own from here on.
constexpr int32_t kFirstMemberId = 27001;

// The kind decides the window class and style in TriggerTemplate and the control class in the
// constructor, so a new kind needs a case in both switches. kMember is the one kind without
// WS_GROUP, which is what ties it to the leader before it.
enum eKind : int32_t {
  kFrame,        // a visible group box
  kHiddenFrame,  // an invisible group box that gives a page its extent
  kTitle,
  kList,
  kValue,
  kRadio,        // a radio group's first button, captions from the setting
  kRadioOwn,     // the same, keeping the template's captions
  kImageRadio,   // a radio group of slope or polarity images
  kMember,       // a further button of the radio group above
  kButton,
  kPicture,
  kCheck,
  kPatternImage,
};

// One template item, placed relative to its block. An id of 0 is allowed for a kMember row and is
// replaced in NumberedBlocks before the template or the controls are made.
struct sRow {
  eKind kind;
  int32_t id;
  const char* caption;
  int32_t x, y, cx, cy;  // dialog units
};

// The template's rows, block by block; every block of a page lies below the visible strip.
// Each block's rows are relative to the block's origin.
struct sBlock {
  // Added to each row's place when the template is made: the edge source list at (8, 16) in the
  // block at (4, 304) lands at (12, 320).
  int32_t x, y;
  std::vector<sRow> rows;
};

// Row order matters. A member belongs to the nearest leader above it, the items go into the
// template in this order, and the automatic member ids are counted in it. Since a page moves by
// one offset, the distances between rows that share a page also hold on screen.
std::vector<sBlock> Blocks() {
  // Top edges of the blocks in dialog units, well below the strip, whose items end at 65. The
  // delay frame, for one, starts at 448 and is 176 high, which ends at 624, where the delay time
  // block begins.
  const int32_t A = 304, kGlitchPol = 400, kHelp = 424, D = 448, kDelayTime = 624, E = 640;
  const int32_t P = 704, kLess = 824, kGreater = 840, kRange = 872, V = 888, kThresh = 1064;
  const int32_t S = 1080, kSetupPair = 1200, kHoldPair = 1216, kTrans = 1232, kRunt = 1296;
  const int32_t kRuntCaption = 1352, kWidthDir = 1360, kWidthPol = 1408, T = 1416, kTvStd = 1480;
  const int32_t kTvUser = 1536, kSerial = 1616, kSerialHidden = 1680;
  return {
      // The permanent strip.
      {0, 0,
       {{kFrame, Dlg::kModeFrameId, "Mode", 4, 4, 76, 61},
        {kRadio, Dlg::kModeId, "Edge", 10, 14, 60, 10},
        {kMember, 25044, "Glitch", 10, 24, 60, 10},
        {kMember, 25045, "Advanced", 10, 34, 60, 10},
        {kList, Dlg::kSubModeListId, "", 10, 47, 66, 12},
        {kFrame, kSweepFrameId, "Sweep", 84, 4, 54, 61},
        {kRadio, Dlg::kSweepId, "Auto", 90, 16, 46, 10},
        {kMember, 25143, "Triggered", 90, 28, 46, 10},
        {kMember, 25144, "Single", 90, 40, 46, 10},
        {kPicture, Dlg::kIllustrationId, "", 142, 8, 53, 49},
        {kButton, IDOK, "Close", 208, 8, 41, 14},
        {kButton, kHelpId, "Help", 208, 24, 25, 14},
        {kButton, kContextHelpId, "", 234, 24, 15, 14},
        {kButton, Dlg::kConditioningId, "Conditioning...", 208, 38, 60, 13},
        {kButton, Dlg::kTriggerActionId, "Trigger Action...", 208, 52, 60, 13}}},
      // Edge and glitch share one block; the glitch source sits 212 units to the right.
      {4, A,
       {{kHiddenFrame, kFrameId, "", 0, 0, 204, 40},
        {kHiddenFrame, Dlg::kEdgeSizeId, "", 0, 0, 204, 48},
        {kHiddenFrame, Dlg::kGlitchSizeId, "", 0, 0, 204, 88},
        {kFrame, Dlg::kEdgeBoxId, "Trigger", 0, 0, 204, 40},
        {kFrame, Dlg::kGlitchBoxId, "Trigger", 0, 0, 204, 64},
        {kTitle, kSourceCaptionId, "Source", 8, 8, 40, 8},
        {kList, Dlg::kEdgeSourceId, "", 8, 16, 72, 12},
        {kTitle, Dlg::kLevelCaptionId, "Level", 88, 8, 40, 8},
        {kValue, Dlg::kEdgeLevelId, "", 88, 16, 68, 14},
        {kImageRadio, Dlg::kEdgeSlopeId, "R", 160, 16, 14, 14},
        {kMember, 0, "F", 174, 16, 14, 14},
        {kMember, 0, "B", 188, 16, 14, 14},
        {kTitle, Dlg::kWidthCaptionId, "> Width", 8, 32, 40, 8},
        {kValue, Dlg::kWidthId, "", 8, 40, 72, 14},
        {kList, Dlg::kGlitchSourceId, "", 220, 16, 72, 12},
        {kValue, Dlg::kGlitchLevelId, "", 300, 16, 68, 14}}},
      {92, kGlitchPol,
       {{kImageRadio, Dlg::kGlitchPolarityId, "", 0, 0, 14, 14}, {kMember, 0, "", 16, 0, 14, 14}}},
      {4, kHelp,
       {{kTitle, Dlg::kHelpLineId,
         "Consult help system for specifications and proper usage of this trigger mode.", 0, 0,
         264, 16}}},
      // Delay.
      {4, D,
       {{kHiddenFrame, Dlg::kDelayFrameId, "", 0, 0, 300, 176},
        {kFrame, kArmBoxId, "Arm On", 0, 0, 204, 40},
        {kTitle, kArmSourceCaptionId, "Source", 8, 8, 40, 8},
        {kList, Dlg::kArmSourceId, "", 8, 16, 72, 12},
        {kTitle, Dlg::kArmLevelCaptionId, "Level", 88, 8, 40, 8},
        {kValue, Dlg::kArmLevelId, "", 88, 16, 68, 14},
        {kImageRadio, Dlg::kArmSlopeId, "", 164, 16, 14, 14},
        {kMember, 0, "", 180, 16, 14, 14},
        {kFrame, Dlg::kDelayByBoxId, "Delay By", 0, 48, 264, 56},
        {kRadio, kDelayById, "Time", 8, 60, 44, 10},
        {kMember, 0, "Event", 8, 76, 44, 10},
        {kFrame, Dlg::kTriggerOnBoxId, "Trigger On", 0, 112, 204, 40},
        {kTitle, kTrigSourceCaptionId, "Source", 8, 120, 40, 8},
        {kList, Dlg::kDelaySourceId, "", 8, 128, 72, 12},
        {kTitle, Dlg::kTrigLevelCaptionId, "Level", 88, 120, 40, 8},
        {kValue, Dlg::kDelayLevelId, "", 88, 128, 68, 14},
        {kImageRadio, Dlg::kDelaySlopeId, "", 164, 128, 14, 14},
        {kMember, 0, "", 180, 128, 14, 14}}},
      {68, kDelayTime,
       {{kTitle, kDelayTimeCaptionId, "Time", 0, 0, 28, 8},
        {kValue, kDelayTimeId, "", 32, -2, 72, 14}}},
      {60, E,
       {{kFrame, kEventBoxId, "Event", 0, 0, 204, 44},
        {kTitle, kEventSourceCaptionId, "Source", 4, 10, 40, 8},
        {kList, Dlg::kEventSourceId, "", 4, 20, 60, 12},
        {kTitle, Dlg::kEventLevelCaptionId, "Level", 68, 10, 40, 8},
        {kValue, Dlg::kEventLevelId, "", 68, 20, 60, 14},
        {kImageRadio, Dlg::kEventSlopeId, "", 132, 20, 14, 14},
        {kMember, 0, "", 146, 20, 14, 14},
        {kTitle, kEventCountCaptionId, "Event", 164, 10, 36, 8},
        {kValue, kEventCountId, "", 164, 20, 36, 14}}},
      // Pattern and state share one block.
      {4, P,
       {{kHiddenFrame, Dlg::kPatternFrameId, "", 0, 0, 268, 120},
        {kHiddenFrame, Dlg::kStateFrameId, "", 0, 0, 268, 120},
        {kFrame, Dlg::kWhenPatternBoxId, "When Pattern", 0, 0, 204, 48},
        {kList, kQualifierId, "", 8, 16, 72, 12},
        {kFrame, kLogicTypeBoxId, "Logic Type", 0, 0, 204, 48},
        {kRadioOwn, Dlg::kLogicTypeId, "AND", 8, 16, 40, 10},
        {kMember, 0, "NAND", 56, 16, 40, 10},
        {kFrame, Dlg::kPatternBoxId, "Pattern", 0, 56, 204, 40},
        {kPatternImage, Dlg::kFirstPatternImageId, "", 8, 68, 14, 14},
        {kPatternImage, Dlg::kFirstPatternImageId + 1, "", 24, 68, 14, 14},
        {kPatternImage, Dlg::kFirstPatternImageId + 2, "", 40, 68, 14, 14},
        {kPatternImage, Dlg::kFirstPatternImageId + 3, "", 56, 68, 14, 14},
        {kValue, Dlg::kPatternTextId, "", 80, 68, 60, 14},
        {kButton, Dlg::kDefinePatternId, "Define Pattern...", 144, 68, 56, 14}}},
      {92, kLess,
       {{kTitle, kLessCaptionId, "< time", 0, 0, 40, 8}, {kValue, kLessTimeId, "", 0, 8, 68, 14}}},
      {4, kGreater,
       {{kTitle, kGreaterCaptionId, "> time", 88, 0, 40, 8},
        {kValue, kGreaterTimeId, "", 88, 8, 68, 14},
        {kTitle, kPatternTriggerOnId, "Trigger On", 8, 24, 40, 8},
        {kRadio, kPatternTimeoutId, "Pattern Exits", 48, 24, 56, 10},
        {kMember, 0, "Timeout", 108, 24, 48, 10}}},
      {92, kRange,
       {{kValue, kRangeMinId, "", 0, 0, 56, 14}, {kValue, kRangeMaxId, "", 60, 0, 56, 14}}},
      // Violation.
      {4, V,
       {{kHiddenFrame, Dlg::kViolationFrameId, "", 0, 0, 284, 124},
        {kFrame, Dlg::kViolationTypeBoxId, "Type", 0, 0, 76, 48},
        {kRadio, Dlg::kViolationTypeId, "Setup", 4, 8, 68, 10},
        {kMember, 0, "Transition", 4, 18, 68, 10},
        {kMember, 0, "Pulse Width", 4, 28, 68, 10},
        {kMember, 0, "Runt", 4, 38, 68, 10},
        {kFrame, Dlg::kDataBoxId, "Data", 80, 0, 200, 36},
        {kTitle, kDataSourceCaptionId, "Source", 84, 8, 40, 8},
        {kList, Dlg::kDataSourceId, "", 84, 16, 64, 12}}},
      {156, kThresh,
       {{kTitle, kLowThresholdCaptionId, "Low Threshold", 0, 0, 60, 8},
        {kValue, Dlg::kLowThresholdId, "", 0, 8, 60, 14},
        {kTitle, Dlg::kHighThresholdCaptionId, "High Threshold", 64, 0, 60, 8},
        {kValue, Dlg::kHighThresholdId, "", 64, 8, 60, 14}}},
      {84, S,
       {{kHiddenFrame, Dlg::kSetupHoldFrameId, "", 0, 0, 196, 120},
        {kFrame, Dlg::kSetupHoldModeBoxId, "Mode", 0, 0, 84, 48},
        {kRadio, kSetupHoldModeId, "Setup Time", 4, 10, 76, 10},
        {kMember, 0, "Hold Time", 4, 22, 76, 10},
        {kMember, 0, "Setup And Hold", 4, 34, 76, 10},
        {kFrame, Dlg::kClockBoxId, "Clock", 0, 56, 196, 40},
        {kTitle, kClockSourceCaptionId, "Source", 4, 64, 40, 8},
        {kList, Dlg::kClockSourceId, "", 4, 72, 64, 12},
        {kTitle, kClockLevelCaptionId, "Level", 72, 64, 40, 8},
        {kValue, Dlg::kClockLevelId, "", 72, 72, 60, 14},
        {kImageRadio, Dlg::kClockSlopeId, "", 140, 72, 14, 14},
        {kMember, 0, "", 156, 72, 14, 14}}},
      {176, kSetupPair,
       {{kTitle, kSetupCaptionId, "< Setup Time", 0, 0, 60, 8},
        {kValue, Dlg::kSetupTimeId, "", 0, 8, 60, 14}}},
      {176, kHoldPair,
       {{kTitle, kHoldCaptionId, "< Hold Time", 0, 0, 60, 8}, {kValue, kHoldTimeId, "", 0, 8, 60, 14}}},
      {84, kTrans,
       {{kHiddenFrame, kTransitionFrameId, "", 0, 0, 196, 56},
        {kFrame, kTransitionDirBoxId, "Direction", 0, 0, 84, 40},
        {kRadio, kTransitionEdgeId, "Rise Time", 4, 12, 76, 10},
        {kMember, 0, "Fall Time", 4, 24, 76, 10},
        {kFrame, Dlg::kTransitionBoxId, "Trigger On", 88, 0, 108, 56},
        {kRadio, kTransitionQualId, "> Time", 92, 12, 48, 10},
        {kMember, 0, "< Time", 92, 24, 48, 10},
        {kTitle, kTransitionTimeCaptionId, "Time", 156, 38, 36, 8}}},
      {84, kRunt,
       {{kHiddenFrame, kRuntFrameId, "", 0, 0, 196, 48},
        {kFrame, Dlg::kRuntDirectionBoxId, "Direction", 0, 0, 84, 48},
        {kRadioOwn, kRuntPolarityId, "Pos", 4, 10, 40, 10},
        {kMember, 0, "Neg", 4, 22, 40, 10},
        {kMember, 0, "Either", 4, 34, 40, 10},
        {kCheck, Dlg::kRuntTimeQualId, "Time Qualified", 88, 8, 72, 10}}},
      {172, kRuntCaption, {{kTitle, Dlg::kRuntTimeCaptionId, "> Time", 0, 0, 32, 8}}},
      {84, kWidthDir,
       {{kFrame, Dlg::kWidthDirectionBoxId, "Direction", 0, 0, 84, 40},
        {kRadio, kWidthDirectionId, "Width <", 4, 12, 60, 10},
        {kMember, 0, "Width >", 4, 24, 60, 10}}},
      {252, kWidthPol,
       {{kImageRadio, Dlg::kWidthPolarityId, "", 0, 0, 14, 14}, {kMember, 0, "", 16, 0, 14, 14}}},
      // TV.
      {4, T,
       {{kHiddenFrame, Dlg::kTvFrameId, "", 0, 0, 268, 56},
        {kFrame, Dlg::kTvLinesBoxId, "Lines", 0, 0, 100, 56},
        {kRadio, kTvStandardId, "525/60 Hz", 4, 10, 80, 10},
        {kMember, 0, "625/50 Hz", 4, 20, 80, 10},
        {kMember, 0, "875/60 Hz", 4, 30, 80, 10},
        {kMember, 0, "User Defined", 4, 40, 80, 10},
        {kFrame, Dlg::kTvSourceBoxId, "", 104, 0, 164, 40},
        {kTitle, kTvSourceCaptionId, "Source", 108, 8, 40, 8},
        {kList, Dlg::kTvSourceId, "", 108, 16, 64, 12},
        {kTitle, kTvLevelCaptionId, "Level", 180, 8, 40, 8},
        {kValue, Dlg::kTvLevelId, "", 180, 16, 64, 14}}},
      {108, kTvStd,
       {{kHiddenFrame, Dlg::kTvStandardFrameId, "", 0, 0, 160, 40},
        {kTitle, kTvFieldCaptionId, "Field", 4, 8, 40, 8},
        {kRadio, kTvFieldId, " 1 ", 4, 18, 24, 10},
        {kMember, 0, " 2 ", 30, 18, 24, 10},
        {kTitle, kTvLineCaptionId, "Line", 60, 8, 40, 8},
        {kValue, kTvLineId, "", 60, 18, 40, 14},
        {kRadio, kTvPolarityId, "Neg", 104, 18, 26, 10},
        {kMember, 0, "Pos", 132, 18, 26, 10}}},
      {4, kTvUser,
       {{kHiddenFrame, Dlg::kTvUserFrameId, "", 0, 0, 268, 72},
        {kFrame, Dlg::kTvRangeBoxId, "Range", 0, 0, 268, 72},
        {kTitle, Dlg::kTvMinCaptionId, "time >", 4, 10, 40, 8},
        {kValue, kTvMinTimeId, "", 4, 20, 60, 14},
        {kTitle, Dlg::kTvMaxCaptionId, "time <", 68, 10, 40, 8},
        {kValue, Dlg::kTvMaxTimeId, "", 68, 20, 60, 14},
        {kRadio, Dlg::kTvUserPolarityId, "Neg", 200, 20, 30, 10},
        {kMember, 0, "Pos", 232, 20, 30, 10},
        {kTitle, Dlg::kTvEdgeCaptionId, "Edge Number", 4, 40, 60, 8},
        {kValue, Dlg::kTvEdgeNumberId, "", 4, 50, 60, 14},
        {kFrame, Dlg::kTvTriggerOnId, "Trigger On", 132, 36, 132, 32},
        {kRadio, Dlg::kTvUserEdgeId, "Rising", 136, 48, 56, 10},
        {kMember, 0, "Falling", 196, 48, 56, 10}}},
      // Serial.
      {4, kSerial,
       {{kHiddenFrame, Dlg::kSerialFrameId, "", 0, 0, 268, 56},
        {kFrame, kSerialBoxId, "Trigger", 0, 0, 204, 48},
        {kTitle, kSerialSourceCaptionId, "Source", 8, 8, 40, 8},
        {kList, Dlg::kSerialSourceId, "", 8, 16, 72, 12},
        {kTitle, kSerialLevelCaptionId, "Level", 88, 8, 40, 8},
        {kValue, Dlg::kSerialLevelId, "", 88, 16, 68, 14},
        {kTitle, kSerialPatternCaptionId, "Pattern:", 8, 34, 36, 8},
        {kTitle, Dlg::kSerialPatternTextId, "", 48, 34, 100, 8}}},
      {4, kSerialHidden,
       {{kRadio, Dlg::kSerialPolarityId, "", 0, 0, 30, 10},
        {kMember, 0, "", 32, 0, 30, 10},
        {kRadio, Dlg::kSerialSymbolsId, "", 64, 0, 30, 10},
        {kMember, 0, "", 96, 0, 30, 10},
        {kMember, 0, "", 128, 0, 30, 10}}},
  };
}

constexpr int32_t kTemplateWidth = 380;
constexpr int32_t kTemplateHeight = 1700;

// Gives every radio member without an id one of its own.
std::vector<sBlock> NumberedBlocks() {
  std::vector<sBlock> blocks = Blocks();
  // Ids are dealt in row order: the edge slope's second and third buttons get 27001 and 27002, and
  // the second glitch polarity button 27003. Members with an id of their own, such as 25044, keep
  // it. Adding a member row with id 0 shifts the automatic ids after it.
  int32_t next = kFirstMemberId;
  for (sBlock& b : blocks)
    for (sRow& r : b.rows)
      if (r.kind == kMember && r.id == 0) r.id = next++;
  return blocks;
}

// Turns the blocks into one flat item list. A radio group runs from an item with WS_GROUP up to
// the next such item, so the list must keep the row order, with members directly behind their
// leader.
ui::DialogTemplate TriggerTemplate(const std::vector<sBlock>& blocks) {
  const DWORD v = WS_VISIBLE;
  ui::DialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
  t.cx = kTemplateWidth;
  t.cy = kTemplateHeight;
  t.caption = "Trigger Setup";
  for (const sBlock& b : blocks) {
    for (const sRow& r : b.rows) {
      std::string cls = WC_BUTTON;
      DWORD style = v;
      switch (r.kind) {
        case kFrame: style |= BS_GROUPBOX | WS_GROUP; break;
        // Assigned rather than added, which drops WS_VISIBLE. The frame is still a window with a
        // rectangle, and FitToFrame takes the dialog's size from such frames.
        case kHiddenFrame: style = BS_GROUPBOX | WS_GROUP; break;
        case kTitle: cls = WC_STATIC; style |= WS_GROUP; break;
        case kList: cls = WC_COMBOBOX; style |= WS_TABSTOP | CBS_DROPDOWNLIST | WS_GROUP; break;
        case kValue: cls = WC_EDIT; style |= WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL | WS_GROUP; break;
        case kRadio:
        case kRadioOwn: style |= WS_TABSTOP | BS_AUTORADIOBUTTON | WS_GROUP; break;
        case kImageRadio: style |= WS_TABSTOP | BS_AUTORADIOBUTTON | BS_PUSHLIKE | WS_GROUP; break;
        case kMember: style |= BS_AUTORADIOBUTTON; break;
        case kButton: style |= WS_TABSTOP | BS_OWNERDRAW | WS_GROUP; break;
        case kPatternImage: style |= BS_OWNERDRAW | WS_GROUP; break;
        case kPicture: cls = WC_STATIC; style |= WS_GROUP; break;
        case kCheck: style |= WS_TABSTOP | BS_AUTOCHECKBOX | WS_GROUP; break;
      }
      if (r.kind == kMember) {
        // A member takes the push-like look of its leader.
        for (auto it = t.items.rbegin(); it != t.items.rend(); ++it)
          if (it->style & WS_GROUP) {
            // The nearest earlier item with WS_GROUP is the leader, as members lack that style.
            // The edge slope's buttons get BS_PUSHLIKE this way, while Glitch and Advanced find a
            // plain radio leader and add nothing.
            style |= it->style & BS_PUSHLIKE;
            break;
          }
      }
      t.items.push_back({cls, r.caption, r.id, style, 0, b.x + r.x, b.y + r.y, r.cx, r.cy});
    }
  }
  return t;
}

uint32_t ChannelPatternImage(int32_t channel, int32_t value) { return TriggerPatternSymbol(channel, value); }

// Reads the setting as it is now, whereas page_ holds the values that the pages on screen were
// built from. Between a change and the matching SwitchLevel the two can differ, and the Hide
// methods depend on the older one.
int32_t Trig(int32_t id) { return GetControlInt(kGroupTrigger, id); }

}  // namespace trigger_dlg


// The pages, in the order BuildPages makes them.
enum CTriggerDlg::ePage : int32_t {
  // Each value is an index into pages_, which BuildPages sizes by kPageCount. A new page goes
  // before kPageCount and needs a row in BuildPages, or ShowPage finds no controls and does
  // nothing.
  kPageEdge,
  kPageGlitch,
  kPageGlitchSource,
  kPageGlitchPolarity,
  kPageDelay,
  kPageDelayTime,
  kPageDelayEvent,
  kPagePattern,
  kPagePatternLess,
  kPagePatternGreater,
  kPageRangeLess,
  kPageRangeGreater,
  kPageRangeFields,
  kPageState,
  kPageViolation,
  kPageThresholds,
  kPageSetupHold,
  kPageSetupPair,
  kPageHoldPair,
  kPageTransition,
  kPageTimeField,
  kPageRunt,
  kPageRuntCaption,
  kPageWidthDirection,
  kPageWidthLevel,
  kPageWidthPolarity,
  kPageWidthValue,
  kPageTv,
  kPageTvStandard,
  kPageTvUser,
  kPageSerial,
  kPageHelpLine,
  kPageCount
};

namespace trigger_dlg {
// Placements of the pages that take a second place.
constexpr sTrigPageAnchor kSetupPairBoth{Dlg::kSetupHoldModeBoxId, 0, -72};
constexpr sTrigPageAnchor kHoldPairBoth{Dlg::kSetupHoldModeBoxId, 0, -36};
// The runt page borrows the setup time field, which the transition page shows at another anchor.
// Here it moves 51 to the right of its home and starts 39 above the bottom of the Direction box,
// level with the runt caption.
constexpr sTrigPageAnchor kRuntTimeField{Dlg::kRuntDirectionBoxId, 51, -39};
constexpr int32_t kHelpLineGap = 5;
}  // namespace trigger_dlg

// Everything comes from one numbered row list, so that the ids in the template, the control table
// and the pages agree. The controls have to exist before the table and the pages are made, since
// both refer to them by pointer and BuildPages finds them through Item.
CTriggerDlg::CTriggerDlg() : CScopeDlg(kTriggerSetupDialogId, HWND()) {
  using namespace trigger_dlg;
  const std::vector<sBlock> blocks = NumberedBlocks();
  SetTemplate(TriggerTemplate(blocks));
  CScopeRadio* leader = nullptr;
  for (const sBlock& b : blocks) {
    for (const sRow& r : b.rows) {
      switch (r.kind) {
        case kFrame:
        case kHiddenFrame: Add(r.id, std::make_unique<CScopeGroupTitle>()); break;
        case kTitle: Add(r.id, std::make_unique<CScopeTitle>()); break;
        case kList: Add(r.id, std::make_unique<CScopeComboBox>()); break;
        case kValue: Add(r.id, std::make_unique<CScopeContinuous>()); break;
        case kRadio:
          leader = static_cast<CScopeRadio*>(Add(r.id, std::make_unique<CScopeRadio>(1)));
          break;
        case kRadioOwn:
        case kImageRadio:
          leader = static_cast<CScopeRadio*>(Add(r.id, std::make_unique<CScopeRadio>(0)));
          break;
        case kMember: break;  // the leader makes it
        case kButton:
          // These three get no entry in items_, so Item has no control of its own for them;
          // ShowThird and HideThird reach them through StdButton.
          if (r.id == IDOK || r.id == kHelpId || r.id == kContextHelpId) break;  // framework
          Add(r.id, std::make_unique<CScopeButton>(CScopeButton::kCaptionFixed));
          break;
        case kPatternImage: {
          // The four image ids run on from kFirstPatternImageId, so the difference passed below is
          // 0 to 3, one for each pattern symbol.
          auto image = std::make_unique<CScopeButton>(CScopeButton::kImageFromValue);
          image->SetDisplayMode(CScopeButton::kImageFromValue, r.id - kFirstPatternImageId,
                                ChannelPatternImage);
          Add(r.id, std::move(image));
          break;
        }
        case kPicture: Add(r.id, std::make_unique<CScopePicture>()); break;
        case kCheck: Add(r.id, std::make_unique<CScopeCheck>()); break;
      }
    }
  }
  (void)leader;
  std::vector<sDlgCtrlEntry> rows;
  for (const sItem& item : items_)
    rows.push_back({item.control.get(), item.id, IsBoundItemId(item.id) ? 1 : 0});
  rows.push_back({});
  SetControlTable(rows.data());
  for (auto& b : overlayBitmaps_) b = std::make_unique<CScopeBitmap>();
  BuildPages();
}

// std::vector does not promise an order in which its destructor destroys the elements, so the loop
// takes them off the back one by one.
CTriggerDlg::~CTriggerDlg() {
  using namespace trigger_dlg;
  // Controls go in the reverse order of their making.
  while (!items_.empty()) items_.pop_back();
}

// items_ owns the control; the returned pointer is a plain view of it and stays good while items_
// grows, because the vector moves the unique_ptr and not the object. Ids are not checked for
// duplicates: Item would return the first one added.
CScopeCtrl* CTriggerDlg::Add(int32_t id, std::unique_ptr<CScopeCtrl> control) {
  using namespace trigger_dlg;
  items_.push_back({id, std::move(control)});
  return items_.back().control.get();
}

// An exact id wins over ownership. The second pass covers ids without an entry, such as the member
// buttons of a radio group, which resolve to the control that says it owns them. An id that
// neither pass finds gives null, and callers have to allow for that.
CScopeCtrl* CTriggerDlg::Item(int32_t id) const {
  using namespace trigger_dlg;
  for (const sItem& item : items_)
    if (item.id == id) return item.control.get();
  for (const sItem& item : items_)
    if (item.control->OwnsItem(id)) return item.control.get();
  return nullptr;
}

// Some controls are listed on more than one page: the setup time field on the setup pair and time
// field pages, the high threshold on the threshold and width level pages, the width field on the
// glitch and width value pages. Such pages cannot be on screen together, so the old one must go
// home before the other is shown.
void CTriggerDlg::BuildPages() {
  using namespace trigger_dlg;
  // The first id that resolves to a control is the page's reference: ShowPageAt puts the top of
  // that control at the anchor and moves the rest by the same amount. Reordering a row's ids can
  // therefore move the whole page.
  struct sPageDef {
    ePage page;
    std::vector<int32_t> ids;
    sTrigPageAnchor anchor;
  };
  const sTrigPageAnchor underMode{kModeFrameId, 0, 2};
  // The Data box belongs to the violation page and moves with it, so pages with this anchor must
  // be shown after that page. The same goes for the pages hung on the delay, pattern, setup and
  // hold, transition, runt and TV boxes.
  const sTrigPageAnchor underData{kDataBoxId, 0, 4};
  // An anchor is a control, a shift dx from home and a distance dy from the control's bottom edge;
  // a negative dy puts the page beside or inside it. The glitch source pair has dx -318, which is
  // 1.5 times the 212 dialog units it sits to the right, so it lands in the column where the edge
  // source stands.
  const std::vector<sPageDef> defs = {
      {kPageEdge,
       {kFrameId, kEdgeSizeId, kEdgeBoxId, kSourceCaptionId, kLevelCaptionId, kEdgeSourceId,
        kEdgeLevelId, kEdgeSlopeId},
       underMode},
      {kPageGlitch,
       {kFrameId, kGlitchSizeId, kGlitchBoxId, kWidthCaptionId, kSourceCaptionId, kLevelCaptionId,
        kWidthId},
       underMode},
      {kPageGlitchSource, {kGlitchSourceId, kGlitchLevelId}, {kModeFrameId, -318, 28}},
      {kPageGlitchPolarity, {kGlitchPolarityId}, {kGlitchBoxId, 0, -39}},
      {kPageDelay,
       {kDelayFrameId, kDelayByBoxId, kDelayById, kArmBoxId, kArmSourceCaptionId,
        kArmLevelCaptionId, kArmSourceId, kArmLevelId, kArmSlopeId, kTriggerOnBoxId,
        kTrigSourceCaptionId, kTrigLevelCaptionId, kDelaySourceId, kDelayLevelId, kDelaySlopeId},
       underMode},
      {kPageDelayTime, {kDelayTimeCaptionId, kDelayTimeId}, {kDelayByBoxId, 0, -65}},
      {kPageDelayEvent,
       {kEventBoxId, kEventSourceCaptionId, kEventLevelCaptionId, kEventCountCaptionId,
        kEventSourceId, kEventLevelId, kEventSlopeId, kEventCountId},
       {kDelayByBoxId, 0, -78}},
      {kPagePattern,
       {kPatternFrameId, kPatternBoxId, kDefinePatternId, kFirstPatternImageId,
        kFirstPatternImageId + 1, kFirstPatternImageId + 2, kFirstPatternImageId + 3,
        kPatternTextId, kWhenPatternBoxId, kQualifierId},
       underMode},
      {kPagePatternLess, {kLessCaptionId, kLessTimeId}, {kWhenPatternBoxId, 0, -65}},
      {kPagePatternGreater,
       {kGreaterCaptionId, kGreaterTimeId, kPatternTriggerOnId, kPatternTimeoutId},
       {kWhenPatternBoxId, 0, -65}},
      {kPageRangeLess, {kLessCaptionId}, {kWhenPatternBoxId, 90, -65}},
      {kPageRangeGreater, {kGreaterCaptionId}, {kWhenPatternBoxId, 0, -65}},
      {kPageRangeFields, {kRangeMinId, kRangeMaxId}, {kWhenPatternBoxId, 0, -52}},
      {kPageState,
       {kStateFrameId, kPatternBoxId, kDefinePatternId, kFirstPatternImageId,
        kFirstPatternImageId + 1, kFirstPatternImageId + 2, kFirstPatternImageId + 3,
        kPatternTextId, kLogicTypeId, kLogicTypeBoxId},
       underMode},
      {kPageViolation,
       {kViolationFrameId, kViolationTypeBoxId, kViolationTypeId, kDataBoxId, kDataSourceId,
        kDataSourceCaptionId},
       underMode},
      {kPageThresholds,
       {kLowThresholdCaptionId, kHighThresholdCaptionId, kLowThresholdId, kHighThresholdId},
       {kDataBoxId, 0, -46}},
      {kPageSetupHold,
       {kSetupHoldFrameId, kClockBoxId, kClockSourceCaptionId, kClockLevelCaptionId,
        kClockSourceId, kClockLevelId, kClockSlopeId, kSetupHoldModeBoxId, kSetupHoldModeId},
       underData},
      {kPageSetupPair, {kSetupCaptionId, kSetupTimeId}, {kSetupHoldModeBoxId, 0, -65}},
      {kPageHoldPair, {kHoldCaptionId, kHoldTimeId}, {kSetupHoldModeBoxId, 0, -65}},
      {kPageTransition,
       {kTransitionFrameId, kTransitionTimeCaptionId, kTransitionDirBoxId, kTransitionBoxId,
        kTransitionQualId, kTransitionEdgeId},
       underData},
      {kPageTimeField, {kSetupTimeId}, {kTransitionBoxId, 6, -33}},
      {kPageRunt, {kRuntFrameId, kRuntDirectionBoxId, kRuntPolarityId, kRuntTimeQualId},
       underData},
      {kPageRuntCaption, {kRuntTimeCaptionId}, {kRuntDirectionBoxId, 0, -39}},
      {kPageWidthDirection, {kWidthDirectionBoxId, kWidthDirectionId}, underData},
      {kPageWidthLevel, {kHighThresholdCaptionId, kHighThresholdId}, {kDataBoxId, -102, -46}},
      {kPageWidthPolarity, {kWidthPolarityId}, {kDataBoxId, -60, -33}},
      {kPageWidthValue, {kWidthCaptionId, kWidthId}, {kDataBoxId, 246, 12}},
      {kPageTv,
       {kTvFrameId, kTvLinesBoxId, kTvStandardId, kTvSourceBoxId, kTvSourceCaptionId,
        kTvSourceId, kTvLevelCaptionId, kTvLevelId},
       {kModeFrameId, 0, 8}},
      {kPageTvStandard,
       {kTvStandardFrameId, kTvFieldCaptionId, kTvLineCaptionId, kTvFieldId, kTvLineId,
        kTvPolarityId},
       {kTvSourceBoxId, 0, 4}},
      {kPageTvUser, {}, {kTvLinesBoxId, 0, 4}},  // built at initialisation
      {kPageSerial,
       {kSerialFrameId, kSerialBoxId, kSerialSourceCaptionId, kSerialSourceId,
        kSerialLevelCaptionId, kSerialLevelId, kSerialPatternTextId, kSerialPatternCaptionId},
       underMode},
      {kPageHelpLine, {kHelpLineId}, {0, 0, kHelpLineGap}},
  };
  pages_.assign(kPageCount, sPage{});
  // An id without a control is left out silently. The closing null is part of the list, so even
  // the TV user page, which has no ids yet, gets a list holding just the null, and ShowPageAt
  // checks for that case.
  for (const sPageDef& d : defs) {
    sPage& p = pages_[static_cast<size_t>(d.page)];
    p.anchor = d.anchor;
    std::vector<CScopeCtrl*> list;
    for (int32_t id : d.ids)
      if (CScopeCtrl* c = Item(id)) list.push_back(c);
    list.push_back(nullptr);
    AddControlList(list.data());
    p.controls = list;  // null-ended, as the moves take it
  }
}

void CTriggerDlg::BuildTvUserPage() {
  using namespace trigger_dlg;
  // The user frame comes first because it serves as the page's reference. BuildPages has already
  // set the anchor, so this fills in the control list alone.
  std::vector<int32_t> ids = {kTvUserFrameId,   kTvRangeBoxId,  kTvUserPolarityId,
                              kTvEdgeCaptionId, kTvEdgeNumberId, kTvMinCaptionId, kTvMinTimeId};
  const bool krn = g_InstrumentInfo.HasKrnTrigger();
  // With HasKrnTrigger the "time <" pair and the edge choice are left off the page, so they stay
  // at their template place while the page moves, and the loop at the end hides them as well.
  if (!krn) ids.insert(ids.end(), {kTvMaxCaptionId, kTvMaxTimeId, kTvTriggerOnId, kTvUserEdgeId});
  std::vector<CScopeCtrl*> list;
  for (int32_t id : ids)
    if (CScopeCtrl* c = Item(id)) list.push_back(c);
  list.push_back(nullptr);
  AddControlList(list.data());
  pages_[kPageTvUser].controls = list;
  // The parts the chip does without stay out of sight.
  for (int32_t id : {kTvMaxCaptionId, kTvMaxTimeId, kTvTriggerOnId, kTvUserEdgeId})
    ShowItem(id, krn ? kShowHidden : kShowLive);
}

// ---- page mechanics

void CTriggerDlg::ShowPage(int32_t page, bool refresh) {
  using namespace trigger_dlg;
  if (page < 0 || page >= kPageCount) return;
  ShowPageAt(page, pages_[static_cast<size_t>(page)].anchor, refresh);
}

// Moves a page from its home place to the anchor. With an anchor bottom of 100, dy 2 and a home
// top of 494 the shift is 100 + 2 - 494 = -392, which puts the page's first control at 102. The
// sideways shift is dx alone, so a page keeps its template column unless dx is set.
void CTriggerDlg::ShowPageAt(int32_t page, const sTrigPageAnchor& anchor, bool refresh) {
  using namespace trigger_dlg;
  if (page < 0 || page >= kPageCount) return;
  const std::vector<CScopeCtrl*>& list = pages_[static_cast<size_t>(page)].controls;
  CScopeCtrl* a = Item(anchor.anchor);
  if (!a || list.empty() || !list.front()) return;
  const RECT ar = a->GetRect();
  const RECT home = list.front()->GetHomeRect();
  MoveControlsBy(list.data(), anchor.dx, ar.bottom + anchor.dy - home.top);
  if (refresh)
      for (CScopeCtrl* c : list)
      if (c) c->UpdateFromRecord();
}

void CTriggerDlg::HidePage(int32_t page) {
  using namespace trigger_dlg;
  if (page < 0 || page >= kPageCount) return;
  const std::vector<CScopeCtrl*>& list = pages_[static_cast<size_t>(page)].controls;
  if (!list.empty()) ReturnControlsHome(list.data());
}

void CTriggerDlg::RaisePage(int32_t page) {
  using namespace trigger_dlg;
  if (page < 0 || page >= kPageCount || !Hwnd()) return;
  // With these flags SetWindowPos changes the stacking order alone; the zero coordinates and sizes
  // in the calls are ignored and no window is activated.
  constexpr UINT kRestack = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE;
  for (CScopeCtrl* c : pages_[static_cast<size_t>(page)].controls) {
    if (!c || !c->Hwnd()) continue;
    ui::SetWindowPos(c->Hwnd(), HWND_TOP, 0, 0, 0, 0, kRestack);
    // What stands on the control (a value field's arrows) stays on it.
    RECT own{};
    ui::GetWindowRect(c->Hwnd(), &own);
    // Gathered first and raised afterwards, because raising a window changes the very order that
    // GW_HWNDNEXT walks through.
    std::vector<HWND> on;
    for (HWND w = ui::GetTopWindow(Hwnd()); w; w = ui::GetWindow(w, GW_HWNDNEXT)) {
      RECT r{};
      if (w == c->Hwnd() || !ui::GetWindowRect(w, &r)) continue;
      // A window has to lie wholly inside the control's rectangle to count, edges included. A
      // group box around the control is larger and is therefore left underneath. Both rectangles
      // are in screen coordinates, so they compare directly.
      if (r.left >= own.left && r.right <= own.right && r.top >= own.top && r.bottom <= own.bottom)
        on.push_back(w);
    }
    for (HWND w : on) ui::SetWindowPos(w, HWND_TOP, 0, 0, 0, 0, kRestack);
  }
}

// One help line serves several pages, so the anchor comes with the call instead of from pages_.
// The box named must already be in place, as the line goes 5 below its bottom.
void CTriggerDlg::HelpLineUnder(int32_t anchor, bool refresh) {
  using namespace trigger_dlg;
  ShowPageAt(kPageHelpLine, {anchor, 0, kHelpLineGap}, refresh);
}

// Sizes the dialog so that the frame's right and bottom edges, plus the extras and the margin, fit
// its client area. The frame must be in place first, because its present rectangle is read. A
// frame that ends left of kMinimumWidth still gets that width, and the extra width is added on
// top, not absorbed.
void CTriggerDlg::FitToFrame(int32_t frame, int32_t extraWidth, int32_t extraHeight) {
  using namespace trigger_dlg;
  CScopeCtrl* f = Item(frame);
  if (!f || !Hwnd()) return;
  const RECT r = f->GetRect();
  const int32_t width = extraWidth + std::max<int32_t>(r.right, kMinimumWidth);
  const int32_t height = r.bottom + extraHeight + kBottomMargin;
  RECT client{};
  ui::GetClientRect(Hwnd(), &client);
  const int32_t cw = client.right - client.left, ch = client.bottom - client.top;
  if (cw == width && ch == height) return;
  const RECT window = GetDialogRect();
  // Turns the wanted client size into a window size by adding what the border and caption take.
  // With a client width of 400 in a window of 406, a wanted width of 450 gives 450 + 406 - 400 =
  // 456.
  ResizeDialog(width + (window.right - window.left) - cw, height + (window.bottom - window.top) - ch);
  KeepOnScreen();
}

void CTriggerDlg::ShowItem(int32_t id, int32_t state) {
  using namespace trigger_dlg;
  if (CScopeCtrl* c = Item(id)) c->Show(state);
}

void CTriggerDlg::Caption(int32_t id, const char* text) {
  using namespace trigger_dlg;
  if (CScopeCtrl* c = Item(id)) c->SetText(text);
}

void CTriggerDlg::ColourList(int32_t id) {
  using namespace trigger_dlg;
  CScopeCtrl* c = Item(id);
  if (!c || !c->GetControlRecord()) return;
  c->SetTextColor(GetSourceColorIndex(GetControlInt(c->GetControlRecord()->group, c->GetControlRecord()->id)));
  c->SetBkColor(kFieldBkColour, true);
}

void CTriggerDlg::ResizeItem(int32_t id, int32_t width, int32_t height) {
  using namespace trigger_dlg;
  if (CScopeCtrl* c = Item(id)) c->Resize(width, height);
}

// ---- the levels

void CTriggerDlg::ShowLevel(int32_t level) {
  using namespace trigger_dlg;
  // The value passed is the one in page_, which the caller must have stored. Levels 2 and 3 also
  // look at the levels above them: ShowThird goes by page_[1] and ShowFourth by page_[1] and
  // page_[2].
  switch (level) {
    case 0: ShowFirst(page_[0]); break;
    case 1: ShowSecond(page_[1]); break;
    case 2: ShowThird(page_[2]); break;
    case 3: ShowFourth(page_[3]); break;
    default: break;
  }
}

void CTriggerDlg::HideLevel(int32_t level) {
  using namespace trigger_dlg;
  switch (level) {
    case 0: HideFirst(page_[0]); break;
    case 1: HideSecond(page_[1]); break;
    case 2: HideThird(page_[2]); break;
    case 3: HideFourth(page_[3]); break;
    default: break;
  }
}

void CTriggerDlg::SwitchLevel(int32_t level) {
  using namespace trigger_dlg;
  if (level == 2 && page_[1] == kSubViolation && page_[2] == kViolRunt) RuntRule();
  // Runs while page_ still holds the old values, since they tell the Hide methods which pages are
  // on screen. Storing the new value first would leave the old page in view.
  HideLevel(level);
  switch (level) {
    case 0:
      page_[0] = Trig(kTrigMode);
      UpdateIllustration(nullptr);
      break;
    case 1: page_[1] = Trig(kTrigAdvMode); break;
    case 2:
      // page_[2] holds a different setting for each sub-mode: the delay kind, the violation type
      // or the TV standard. Pattern, state and serial have no third level and leave it unchanged.
      if (page_[1] == kSubDelay) page_[2] = Trig(kTrigDelayBy);
      if (page_[1] == kSubViolation) {
        page_[2] = Trig(kTrigViolType);
        DataThresholdRule();
      }
      if (page_[1] == kSubTv) page_[2] = Trig(kTrigTvStandard);
      break;
    case 3:
      if (page_[1] == kSubPattern) page_[3] = Trig(kTrigPatternQual);
      if (page_[1] == kSubViolation && page_[2] == kViolSetup) page_[3] = Trig(kTrigSetupHoldMode);
      if (page_[1] == kSubViolation && page_[2] == kViolRunt) page_[3] = Trig(kTrigRuntTimeQual);
      break;
    default: break;
  }
  // Showing a level also shows the ones below it, as ShowFirst goes on to ShowSecond and that to
  // ShowThird or ShowFourth, so a switch at level 0 rebuilds the whole advanced branch.
  ShowLevel(level);
}

void CTriggerDlg::ShowFirst(int32_t value) {
  using namespace trigger_dlg;
  CScopeCtrl* subMode = Item(kSubModeListId);
  switch (value) {
    case kModeEdge:
      EdgeGlitchLevelRule();
      ShowPage(kPageEdge);
      FitToFrame(kEdgeSizeId);
      ColourList(kEdgeSourceId);
      if (subMode) {
        subMode->UpdateFromRecord();
        subMode->Show(kShowGreyed);
      }
      break;
    case kModeGlitch:
      // The width caption is shared with the pulse width violation, which sets it to "Width", so
      // it is written again each time.
      Caption(kWidthCaptionId, "< Width");
      EdgeGlitchLevelRule();
      ColourList(kGlitchSourceId);
      // The order counts: the polarity buttons and the help line hang on the glitch box, which
      // kPageGlitch brings into place.
      ShowPage(kPageGlitch);
      ShowPage(kPageGlitchSource);
      ShowPage(kPageGlitchPolarity);
      HelpLineUnder(kGlitchBoxId);
      // This hidden frame is 88 units high against 64 for the visible box, and the difference
      // leaves room for the help line.
      FitToFrame(kGlitchSizeId);
      if (subMode) {
        subMode->UpdateFromRecord();
        subMode->Show(kShowGreyed);
      }
      break;
    case kModeAdvanced:
      if (subMode) subMode->Show(kShowLive);
      UpdateIllustration(nullptr);
      page_[1] = Trig(kTrigAdvMode);
      ShowSecond(page_[1]);
      break;
    default: break;
  }
}

// Goes by the value it is given and by page_, not by the settings, which may already have changed.
// A value that is none of the three modes hides nothing.
void CTriggerDlg::HideFirst(int32_t value) {
  using namespace trigger_dlg;
  switch (value) {
    case kModeEdge: HidePage(kPageEdge); break;
    case kModeGlitch:
      for (int32_t p : {kPageGlitch, kPageGlitchSource, kPageGlitchPolarity, kPageHelpLine}) HidePage(p);
      break;
    case kModeAdvanced: HideSecond(page_[1]); break;
    default: break;
  }
}

void CTriggerDlg::ShowSecond(int32_t value) {
  using namespace trigger_dlg;
  switch (value) {
    case kSubPattern:
      ShowPage(kPagePattern, true);
      page_[3] = Trig(kTrigPatternQual);
      ShowFourth(page_[3]);
      HelpLineUnder(kPatternBoxId, true);
      FitToFrame(kPatternFrameId);
      break;
    case kSubState:
      ShowPage(kPageState);
      HelpLineUnder(kPatternBoxId);
      FitToFrame(kStateFrameId);
      break;
    case kSubDelay:
      DelayLevelRule();
      ShowPage(kPageDelay);
      HelpLineUnder(kTriggerOnBoxId);
      page_[2] = Trig(kTrigDelayBy);
      FitToFrame(kDelayFrameId);
      // FitToFrame has just sized the dialog to the delay frame. The widening is taken off here,
      // and ShowThird adds it again when the delay is by event, together with the shift of the
      // right-hand buttons.
      GrowDialog(-kEventWidening, 0);
      ShowThird(page_[2]);
      ColourList(kArmSourceId);
      ColourList(kDelaySourceId);
      break;
    case kSubViolation:
      page_[2] = Trig(kTrigViolType);
      DataThresholdRule();
      // Must come before ShowThird: the pages of every violation type hang on the Data box or on
      // boxes that hang on it.
      ShowPage(kPageViolation);
      ShowThird(page_[2]);
      ColourList(kDataSourceId);
      break;
    case kSubTv:
      ShowPage(kPageTv);
      page_[2] = Trig(kTrigTvStandard);
      ShowThird(page_[2]);
      ColourList(kTvSourceId);
      break;
    case kSubSerial:
      ShowPage(kPageSerial);
      FitToFrame(kSerialFrameId);
      UpdateSerialPatternText();
      break;
    default: break;
  }
}

// page_[1] must still name the sub-mode that is going, and page_[2] and page_[3] its old values,
// because HideThird and HideFourth choose by them.
void CTriggerDlg::HideSecond(int32_t value) {
  using namespace trigger_dlg;
  switch (value) {
    case kSubPattern:
      HidePage(kPagePattern);
      HideFourth(page_[3]);
      HidePage(kPageHelpLine);
      break;
    case kSubState:
      HidePage(kPageState);
      HidePage(kPageHelpLine);
      break;
    case kSubDelay:
      HidePage(kPageDelay);
      HidePage(kPageHelpLine);
      HideThird(page_[2]);
      break;
    case kSubViolation:
      HidePage(kPageViolation);
      HideThird(page_[2]);
      break;
    case kSubTv:
      HidePage(kPageTv);
      HideThird(page_[2]);
      break;
    case kSubSerial: HidePage(kPageSerial); break;
    default: break;
  }
}

// The right-hand buttons that make room for the delay event page.
namespace trigger_dlg {
constexpr int32_t kShiftedButtons[] = {IDOK, kHelpId, kContextHelpId, Dlg::kConditioningId,
                                       Dlg::kTriggerActionId};
}

void CTriggerDlg::ShowThird(int32_t value) {
  using namespace trigger_dlg;
  switch (page_[1]) {
    case kSubDelay:
      // Needed here as well as in ShowSecond, because a change of the delay kind enters at this
      // level and the event level field depends on it.
      DelayLevelRule();
      if (value == 0) {
        ShowPage(kPageDelayTime);
      } else if (value == 1) {
        ShowPage(kPageDelayEvent);
        ColourList(kEventSourceId);
        // Growing and moving are relative steps, so shifted_ keeps a second showing from adding
        // them twice.
        if (!shifted_) {
          GrowDialog(kEventWidening, 0);
          KeepOnScreen();
          for (int32_t id : kShiftedButtons) {
            CScopeCtrl* b = id == IDOK || id == kHelpId || id == kContextHelpId
                                ? static_cast<CScopeCtrl*>(StdButton(id))
                                : Item(id);
            if (b) b->MoveBy(kEventWidening, 0);
          }
          shifted_ = true;
        }
      }
      break;
    case kSubViolation:
      switch (value) {
        case kViolSetup:
          Caption(kDataBoxId, "Data");
          ShowPage(kPageThresholds);
          ShowPage(kPageSetupHold);
          HelpLineUnder(kClockBoxId);
          page_[3] = Trig(kTrigSetupHoldMode);
          ShowFourth(page_[3]);
          FitToFrame(kSetupHoldFrameId);
          ColourList(kClockSourceId);
          break;
        case kViolTransition:
          Caption(kDataBoxId, "");
          ShowPage(kPageThresholds);
          ShowPage(kPageTransition);
          // The setup time field serves as the transition time. Its place is inside the Trigger On
          // box, so the next line raises it above the box.
          ShowPage(kPageTimeField);
          RaisePage(kPageTimeField);
          HelpLineUnder(kTransitionBoxId);
          FitToFrame(kViolationFrameId);
          break;
        case kViolWidth:
          ColourList(kDataSourceId);
          Caption(kDataBoxId, "");
          // The pulse width page has a single level, so the high threshold field serves for it
          // under this caption and at a place of its own. HideThird puts back the caption and the
          // width of the Data box.
          Caption(kHighThresholdCaptionId, "Level");
          ResizeItem(kDataBoxId, kDataBoxWidthNarrow, kDataBoxHeight);
          for (int32_t p : {kPageWidthDirection, kPageWidthLevel, kPageWidthPolarity, kPageWidthValue})
            ShowPage(p);
          Caption(kWidthCaptionId, "Width");
          HelpLineUnder(kWidthDirectionBoxId);
          FitToFrame(kViolationFrameId);
          break;
        case kViolRunt:
          RuntRule();
          Caption(kDataBoxId, "");
          ShowPage(kPageThresholds);
          ShowPage(kPageRunt);
          page_[3] = Trig(kTrigRuntTimeQual);
          ShowFourth(page_[3]);
          FitToFrame(kViolationFrameId);
          break;
        default: break;
      }
      break;
    case kSubTv:
      if (value >= 0 && value < kTvUserDefined) {
        ShowPage(kPageTvStandard);
        FitToFrame(kTvStandardFrameId);
      } else if (value == kTvUserDefined) {
        const bool krn = g_InstrumentInfo.HasKrnTrigger();
        if (krn) {
          CScopeCtrl* caption = Item(kTvEdgeCaptionId);
          CScopeCtrl* field = Item(kTvEdgeNumberId);
          CScopeCtrl* maxCaption = Item(kTvMaxCaptionId);
          CScopeCtrl* maxField = Item(kTvMaxTimeId);
          // In place of the "time <" pair, at home (the page moves them together).
          if (caption && maxCaption) {
            // With this trigger the "time <" pair is not part of the page, and the edge number
            // pair takes its place. The move uses home places, so it has to come before ShowPage
            // shifts the page as a whole.
            const RECT h = maxCaption->GetHomeRect();
            caption->MoveTo(h.left, h.top);
          }
          if (field && maxField) {
            const RECT h = maxField->GetHomeRect();
            field->MoveTo(h.left, h.top);
          }
        }
        ShowPage(kPageTvUser);
        FitToFrame(kTvUserFrameId, 0, krn ? -kKrnTvShortening : 0);
        if (CScopeCtrl* polarity = Item(kTvUserPolarityId)) polarity->MoveBy(0, -1);
      }
      break;
    default: break;
  }
}

void CTriggerDlg::HideThird(int32_t value) {
  using namespace trigger_dlg;
  switch (page_[1]) {
    case kSubDelay:
      if (value == 0) {
        HidePage(kPageDelayTime);
      } else if (value == 1) {
        HidePage(kPageDelayEvent);
        if (shifted_) {
          for (int32_t id : kShiftedButtons) {
            CScopeCtrl* b = id == IDOK || id == kHelpId || id == kContextHelpId
                                ? static_cast<CScopeCtrl*>(StdButton(id))
                                : Item(id);
            if (b) b->MoveBy(-kEventWidening, 0);
          }
          GrowDialog(-kEventWidening, 0);
          shifted_ = false;
        }
      }
      break;
    case kSubViolation:
      switch (value) {
        case kViolSetup:
          HidePage(kPageThresholds);
          HidePage(kPageSetupHold);
          HidePage(kPageHelpLine);
          HideFourth(page_[3]);
          break;
        case kViolTransition:
          for (int32_t p : {kPageThresholds, kPageTransition, kPageTimeField, kPageHelpLine}) HidePage(p);
          break;
        case kViolWidth:
          for (int32_t p : {kPageWidthDirection, kPageWidthLevel, kPageWidthPolarity, kPageWidthValue,
                            kPageHelpLine})
            HidePage(p);
          // The other violation types use the same box and caption in their full form, so both are
          // restored here on the way out.
          ResizeItem(kDataBoxId, kDataBoxWidth, kDataBoxHeight);
          Caption(kHighThresholdCaptionId, "High Threshold");
          break;
        case kViolRunt:
          HidePage(kPageThresholds);
          HidePage(kPageRunt);
          HideFourth(page_[3]);
          break;
        default: break;
      }
      break;
    case kSubTv:
      if (value >= 0 && value < kTvUserDefined) HidePage(kPageTvStandard);
      else if (value == kTvUserDefined) HidePage(kPageTvUser);
      break;
    default: break;
  }
}

void CTriggerDlg::ShowFourth(int32_t value) {
  using namespace trigger_dlg;
  // Qualifiers 2, 3 and 4 have time fields: greater than, less than and a range. Any other value
  // adds nothing to the pattern page.
  if (page_[1] == kSubPattern) {
    switch (value) {
      case 2: ShowPage(kPagePatternGreater, true); break;
      case 3: ShowPage(kPagePatternLess, true); break;
      case 4:
        // The range borrows the two captions from the single-time pages and adds its own pair of
        // fields, placed as three pages because each part needs another shift.
        for (int32_t p : {kPageRangeLess, kPageRangeGreater, kPageRangeFields}) ShowPage(p, true);
        break;
      default: break;
    }
  } else if (page_[1] == kSubViolation && page_[2] == kViolSetup) {
    switch (value) {
      case 0: ShowPage(kPageSetupPair); break;
      case 1: ShowPage(kPageHoldPair); break;
      case 2:
        ShowPageAt(kPageSetupPair, kSetupPairBoth, false);
        ShowPageAt(kPageHoldPair, kHoldPairBoth, false);
        break;
      default: break;
    }
  } else if (page_[1] == kSubViolation && page_[2] == kViolRunt) {
    if (value == 1) {
      ShowPage(kPageRuntCaption);
      ShowPageAt(kPageTimeField, kRuntTimeField, false);
      RaisePage(kPageTimeField);
    }
  }
}

void CTriggerDlg::HideFourth(int32_t value) {
  using namespace trigger_dlg;
  if (page_[1] == kSubPattern) {
    switch (value) {
      case 2: HidePage(kPagePatternGreater); break;
      case 3: HidePage(kPagePatternLess); break;
      case 4:
        for (int32_t p : {kPageRangeLess, kPageRangeGreater, kPageRangeFields}) HidePage(p);
        break;
      default: break;
    }
  } else if (page_[1] == kSubViolation && page_[2] == kViolSetup) {
    // Mode 2 has both pairs on screen, so each test includes it: 0 takes down the setup pair, 1
    // the hold pair and 2 both.
    if (value == 0 || value == 2) HidePage(kPageSetupPair);
    if (value == 1 || value == 2) HidePage(kPageHoldPair);
  } else if (page_[1] == kSubViolation && page_[2] == kViolRunt) {
    if (value == 1) {
      HidePage(kPageRuntCaption);
      HidePage(kPageTimeField);
    }
    // RuntRule may have hidden the setup time field, which the setup and transition pages use too.
    // Making it live on the way out keeps it from being missing there.
    ShowItem(kSetupTimeId, kShowLive);
  }
}

// ---- visibility rules

void CTriggerDlg::EdgeGlitchLevelRule() {
  using namespace trigger_dlg;
  const int32_t mode = Trig(kTrigMode);
  if (mode == kModeEdge) {
    const int32_t s = Trig(kTrigEdgeSource);
    // The line source has neither level nor slope here. The box is narrowed to the width of the
    // Mode frame, since its right part would be empty.
    if (s == kLineSource) {
      for (int32_t id : {kEdgeLevelId, kEdgeSlopeId, kLevelCaptionId}) ShowItem(id, kShowHidden);
      ResizeItem(kEdgeBoxId, modeFrameWidth_, edgeBox_.cy);
    } else if (IsDigital(s)) {
      ShowItem(kEdgeLevelId, kShowHidden);
      ShowItem(kLevelCaptionId, kShowHidden);
      ShowItem(kEdgeSlopeId, kShowLive);
      ResizeItem(kEdgeBoxId, edgeBox_.cx, edgeBox_.cy);
    } else {
      for (int32_t id : {kEdgeLevelId, kEdgeSlopeId, kLevelCaptionId}) ShowItem(id, kShowLive);
      ResizeItem(kEdgeBoxId, edgeBox_.cx, edgeBox_.cy);
    }
  } else if (mode == kModeGlitch) {
    ResizeItem(kGlitchBoxId, edgeBox_.cx, glitchBoxHeight_);
    const int32_t state = IsDigital(Trig(kTrigGlitchSource)) ? kShowHidden : kShowLive;
    ShowItem(kLevelCaptionId, state);
    ShowItem(kGlitchLevelId, state);
  }
}

void CTriggerDlg::DelayLevelRule() {
  using namespace trigger_dlg;
  if (Trig(kTrigMode) != kModeAdvanced || Trig(kTrigAdvSelect) != kSubDelay) return;
  const int32_t a = Trig(kTrigArmSource), b = Trig(kTrigDelaySource);
  ShowItem(kArmLevelCaptionId, IsDigital(a) ? kShowHidden : kShowLive);
  ShowItem(kArmLevelId, IsDigital(a) ? kShowHidden : kShowLive);
  ShowItem(kTrigLevelCaptionId, IsDigital(b) ? kShowHidden : kShowLive);
  // Equal sources share one channel level, so the arm field stays live and this one is greyed,
  // which leaves one place to edit. In a delay by event with arm 0, trigger 0 and event 1, the arm
  // and event fields are live and the trigger field is greyed.
  ShowItem(kDelayLevelId, IsDigital(b) ? kShowHidden : b == a ? kShowGreyed : kShowLive);
  if (Trig(kTrigDelayBy) == 1) {
    const int32_t c = Trig(kTrigEventSource);
    if (IsDigital(c)) {
      ShowItem(kEventLevelCaptionId, kShowHidden);
      ShowItem(kEventLevelId, kShowHidden);
    } else {
      ShowItem(kEventLevelCaptionId, kShowLive);
      ShowItem(kEventLevelId, c == a || c == b ? kShowGreyed : kShowLive);
    }
  } else {
    ShowItem(kEventLevelId, kShowGreyed);
  }
}

void CTriggerDlg::RuntRule() {
  using namespace trigger_dlg;
  // The time qualifier is not offered for runts of either polarity. The setup time field hidden
  // here is shared with other pages, so HideFourth makes it live again.
  const int32_t state = Trig(kTrigRuntPolarity) == kRuntEither ? kShowHidden : kShowLive;
  for (int32_t id : {kRuntTimeQualId, kRuntTimeCaptionId, kSetupTimeId}) ShowItem(id, state);
}

void CTriggerDlg::DataThresholdRule() {
  using namespace trigger_dlg;
  if (Trig(kTrigMode) != kModeAdvanced || Trig(kTrigAdvSelect) != kSubViolation) return;
  // Hides the high threshold pair alone; the low one keeps its state. The thresholds page and the
  // width level page both use this pair, so the rule covers every violation type.
  const int32_t state = IsDigital(Trig(kTrigViolSource)) ? kShowHidden : kShowLive;
  ShowItem(kHighThresholdCaptionId, state);
  ShowItem(kHighThresholdId, state);
}

void CTriggerDlg::WidthCaptionRule() {
  using namespace trigger_dlg;
  if (Trig(kTrigMode) == kModeAdvanced && Trig(kTrigAdvSelect) == kSubViolation &&
      Trig(kTrigViolType) == kViolWidth)
    Caption(kWidthCaptionId, "Width");
}

void CTriggerDlg::UpdateSerialPatternText() {
  using namespace trigger_dlg;
  std::string text;
  const int32_t count = Trig(kTrigSerialCount);
  // Stops at the count or at six, whichever comes first; a negative count would also run to six.
  // Count 3 with symbols 0, 2 and 1 gives "1" + "-1" + "0", shown as 1-10.
  for (int32_t i = 0; i != count && i < kSerialSymbolMax; ++i) {
    switch (Trig(kTrigSerialSymbol1 + i)) {
      case 0: text += "1"; break;
      case 1: text += "0"; break;
      case 2: text += "-1"; break;
      default: break;
    }
  }
  Caption(kSerialPatternTextId, text.c_str());
}

// ---- change rows

namespace trigger_dlg {
// kNothing has no case in RunChange: its row ends the search in OnControlChanged without any
// action.
enum eRoutine : int32_t {
  kSwitchFirst = 1,
  kSwitchThird,
  kSwitchFourth,
  kRuntSwitch,
  kRunRuntRule,
  kRunDelayRule,
  kRunEdgeRule,
  kRunWidthCaption,
  kRunDataRule,
  kRunSerialText,
  kNothing,
};
constexpr int32_t kAny = -1;
// Each row names a setting, the first three page_ values it needs and the routine to run. The
// first row that fits is used, so at most one routine runs for a change. No row switches level 1
// by itself: a new advanced choice starts again from level 0.
const sTrigDlgChange kChangeRows[] = {
    {kGroupTrigger, kTrigMode, kAny, kAny, kAny, kSwitchFirst},
    {kGroupTrigger, kTrigAdvSelect, kModeAdvanced, kAny, kAny, kSwitchFirst},
    {kGroupTrigger, kTrigDelayBy, kModeAdvanced, kSubDelay, kAny, kSwitchThird},
    {kGroupTrigger, kTrigViolType, kModeAdvanced, kSubViolation, kAny, kSwitchThird},
    {kGroupTrigger, kTrigSetupHoldMode, kModeAdvanced, kSubViolation, kViolSetup, kSwitchFourth},
    {kGroupTrigger, kTrigRuntTimeQual, kModeAdvanced, kSubViolation, kViolRunt, kRuntSwitch},
    {kGroupTrigger, kTrigPatternQual, kModeAdvanced, kSubPattern, kAny, kSwitchFourth},
    {kGroupTrigger, kTrigTvStandard, kModeAdvanced, kSubTv, kAny, kSwitchThird},
    {kGroupTrigger, kTrigRuntPolarity, kModeAdvanced, kSubViolation, kViolRunt, kRunRuntRule},
    {kGroupTrigger, kTrigArmSource, kModeAdvanced, kSubDelay, kAny, kRunDelayRule},
    {kGroupTrigger, kTrigEventSource, kModeAdvanced, kSubDelay, kAny, kRunDelayRule},
    {kGroupTrigger, kTrigDelaySource, kModeAdvanced, kSubDelay, kAny, kRunDelayRule},
    {kGroupTrigger, kTrigEdgeSource, kModeEdge, kAny, kAny, kRunEdgeRule},
    {kGroupTrigger, kTrigGlitchSource, kModeGlitch, kAny, kAny, kRunEdgeRule},
    {kGroupTrigger, kTrigWidthQual, kModeAdvanced, kSubViolation, kViolWidth, kRunWidthCaption},
    {kGroupTrigger, kTrigViolSource, kModeAdvanced, kSubViolation, kViolWidth, kRunDataRule},
    {kGroupTrigger, kTrigSerialSymbol1, kModeAdvanced, kSubSerial, kAny, kRunSerialText},
    {kGroupTrigger, kTrigSerialSymbol1 + 1, kModeAdvanced, kSubSerial, kAny, kRunSerialText},
    {kGroupTrigger, kTrigSerialSymbol1 + 2, kModeAdvanced, kSubSerial, kAny, kRunSerialText},
    {kGroupTrigger, kTrigSerialSymbol1 + 3, kModeAdvanced, kSubSerial, kAny, kRunSerialText},
    {kGroupTrigger, kTrigSerialSymbol1 + 4, kModeAdvanced, kSubSerial, kAny, kRunSerialText},
    {kGroupTrigger, kTrigSerialSymbol1 + 5, kModeAdvanced, kSubSerial, kAny, kRunSerialText},
    {kGroupTrigger, kTrigSerialCount, kModeAdvanced, kSubSerial, kAny, kRunSerialText},
    {kGroupTrigger, kTrigSerialPolarity, kModeAdvanced, kSubSerial, kAny, kNothing},
};
bool PageMatches(int32_t want, int32_t have) { return want == kAny || want == have; }
}  // namespace trigger_dlg

void CTriggerDlg::RunChange(int32_t routine) {
  using namespace trigger_dlg;
  switch (routine) {
    case kSwitchFirst: SwitchLevel(0); break;
    case kSwitchThird: SwitchLevel(2); break;
    case kSwitchFourth: SwitchLevel(3); break;
    case kRuntSwitch:
      RuntRule();
      SwitchLevel(3);
      break;
    case kRunRuntRule: RuntRule(); break;
    case kRunDelayRule: DelayLevelRule(); break;
    case kRunEdgeRule: EdgeGlitchLevelRule(); break;
    case kRunWidthCaption: WidthCaptionRule(); break;
    case kRunDataRule: DataThresholdRule(); break;
    case kRunSerialText: UpdateSerialPatternText(); break;
    default: break;
  }
}

// ---- source binding

void CTriggerDlg::BindSourceControls() {
  using namespace trigger_dlg;
  const int32_t E = kModeEdge, G = kModeGlitch, A = kModeAdvanced;
  const int32_t ch = kFirstChannelGroup;
  // The columns are the source list, three page values, the target, its colour slot, the rule, the
  // group and control, and the range of sources. Rule 1 counts the group from the source, rule 0
  // keeps it fixed: edge source 2 binds the level to group 11, source 36 to the external level,
  // and source 10 binds the slope to the digital group.
  bindings_ = {
      {kEdgeSourceId, E, kAny, kAny, kEdgeLevelId, 45, 1, ch, kChannelLevel, 0, 3},
      {kEdgeSourceId, E, kAny, kAny, kEdgeLevelId, 45, 0, kGroupTrigger, kTrigExtLevel, kExternalSource,
       kExternalSource},
      {kEdgeSourceId, E, kAny, kAny, kEdgeSlopeId, 45, 1, ch, kChannelSlope, 0, 3},
      {kEdgeSourceId, E, kAny, kAny, kEdgeSlopeId, 45, 0, kGroupTrigger, kTrigExtSlope, kExternalSource,
       kExternalSource},
      {kEdgeSourceId, E, kAny, kAny, kEdgeSlopeId, 45, 0, kDigitalGroup, kDigitalSlope,
       kFirstDigitalSource, kLastDigitalSource},
      {kGlitchSourceId, G, kAny, kAny, kGlitchLevelId, 45, 1, ch, kChannelLevel, 0, 3},
      {kArmSourceId, A, kSubDelay, kAny, kArmLevelId, 45, 1, ch, kChannelLevel, 0, 3},
      {kEventSourceId, A, kSubDelay, 1, kEventLevelId, 47, 1, ch, kChannelLevel, 0, 3},
      {kDelaySourceId, A, kSubDelay, kAny, kDelayLevelId, 46, 1, ch, kChannelLevel, 0, 3},
      {kTvSourceId, A, kSubTv, kAny, kTvLevelId, 45, 1, ch, kChannelLevel, 0, 3},
      {kSerialSourceId, A, kSubSerial, kAny, kSerialLevelId, 45, 1, ch, kChannelLevel, 0, 3},
      {kClockSourceId, A, kSubViolation, kAny, kClockLevelId, 46, 1, ch, kChannelLevel, 0, 3},
      {kDataSourceId, A, kSubViolation, kAny, kLowThresholdId, 45, 1, ch, kChannelSecondLevel, 0, 3},
      {kDataSourceId, A, kSubViolation, kAny, kHighThresholdId, 45, 1, ch, kChannelLevel, 0, 3},
  };
  ApplySourceBindings();
}

void CTriggerDlg::ApplySourceBindings() {
  using namespace trigger_dlg;
  // Goes through every row whether or not its page is shown, so a page already has the right
  // records and colours when it comes into view.
  for (const sTrigSourceBinding& row : bindings_) {
    CScopeCtrl* list = Item(row.sourceList);
    CScopeCtrl* target = Item(row.target);
    if (!list || !target || !list->GetControlRecord()) continue;
    const int32_t s = GetControlInt(list->GetControlRecord()->group, list->GetControlRecord()->id);
    // One target can have several rows with separate ranges, and this picks the one for the
    // present source. Source 37 fits none, so the edge level and slope keep their last binding.
    if (s < row.low || s > row.high) continue;
    sControl* rec = FindControl(row.rule == 1 ? row.group + s - row.low : row.group, row.id);
    if (!rec) continue;
    target->BindControlRecord(rec, true);
    const int32_t colour = GetSourceColorIndex(s);
    for (CScopeCtrl* c : {target, list}) {
      c->SetTextColor(colour);
      c->SetBkColor(kFieldBkColour, true);
    }
    SetColorSlot(row.slot, colour);
  }
  RepaintColorControls();
}

bool CTriggerDlg::RowInView(const sTrigSourceBinding& row) const {
  using namespace trigger_dlg;
  return row.first == page_[0] && (row.second == kAny || row.second == page_[1]) &&
         (row.third == kAny || row.third == page_[2]);
}

// The single-row form for a change of one source. Unlike the pass over all rows it also makes the
// target read its new record, since the field may be on screen already.
void CTriggerDlg::ApplySourceBinding(const sTrigSourceBinding& row) {
  using namespace trigger_dlg;
  CScopeCtrl* list = Item(row.sourceList);
  CScopeCtrl* target = Item(row.target);
  if (!list || !target || !list->GetControlRecord()) return;
  const int32_t s = GetControlInt(list->GetControlRecord()->group, list->GetControlRecord()->id);
  if (s < row.low || s > row.high) return;
  if (sControl* rec = FindControl(row.rule == 1 ? row.group + s - row.low : row.group, row.id))
    target->BindControlRecord(rec, true);
  const int32_t colour = GetSourceColorIndex(s);
  if (IsContinuous(target->GetControlRecord())) {
    target->SetTextColor(colour);
    target->SetBkColor(kFieldBkColour, true);
  }
  target->UpdateFromRecord();
  list->SetTextColor(colour);
  list->SetBkColor(kFieldBkColour, true);
  // Slots 45 to 47 are shared by rows of different pages, so here a row sets its slot just when
  // its page is the one in view.
  if (RowInView(row)) {
    SetColorSlot(row.slot, colour);
    RepaintColorControls();
  }
}

// ---- the framework's hooks

BOOL CTriggerDlg::OnInitDialog() {
  using namespace trigger_dlg;
  // The base attaches the controls and asks for a full refresh, which waits for the layout below.
  ready_ = false;
  CScopeDlg::OnInitDialog();
  // Done on the first opening alone, as the page's control list stays valid when the dialog is
  // opened again.
  if (!initialised_) {
    BuildTvUserPage();
    initialised_ = true;
  }
  // A new window shows every control at its template place.
  shifted_ = false;
  // The control objects outlive the window, so they may still hold places from the last time the
  // dialog was open.
  for (const sItem& item : items_) item.control->MoveHome();
  for (int32_t id : {kTvMaxCaptionId, kTvMaxTimeId, kTvTriggerOnId, kTvUserEdgeId})
    ShowItem(id, g_InstrumentInfo.HasKrnTrigger() ? kShowHidden : kShowLive);
  if (g_InstrumentInfo.HasKrnTrigger()) {
    if (CScopeCtrl* lines = Item(kTvLinesBoxId)) lines->Grow(-kKrnLinesNarrowing, 0);
    if (CScopeCtrl* range = Item(kTvRangeBoxId)) range->Grow(0, -kKrnTvShortening);
    Caption(kTvRangeBoxId, "Specification");
  } else {
    Caption(kTvRangeBoxId, "Range");
  }
  // The dialog can be closed while the pulse width page has the Data box narrowed, without
  // HideThird having run.
  ResizeItem(kDataBoxId, kDataBoxWidth, kDataBoxHeight);
  // Every value field reads light on the fields' dark ground; the source-bound ones take their
  // source's colour below.
  for (const sItem& item : items_)
    if (auto* field = dynamic_cast<CScopeContinuous*>(item.control.get())) {
      field->SetTextColor(kFieldTextColour);
      field->SetBkColor(kFieldBkColour, true);
    }
  BindSourceControls();
  illustration_ = -1;
  SetSlopeImages();
  ApplyModelVariant();
  if (auto* b = dynamic_cast<CScopeButton*>(Item(kDefinePatternId))) b->SetDialogToOpen(kPatternStateDialogId);
  if (auto* b = dynamic_cast<CScopeButton*>(Item(kTriggerActionId))) b->SetDialogToOpen(kTriggerActionDialogId);
  if (auto* b = dynamic_cast<CScopeButton*>(Item(kConditioningId)))
    b->SetDialogToOpen(static_cast<uint32_t>(g_pUserIntIF ? g_pUserIntIF->GetDialogIdByKind(kConditioningKind) : 0));
  // These two groups are not on any page and stay hidden, yet they exist as controls:
  // GetControlForRecord answers for the serial symbols with the second one.
  ShowItem(kSerialPolarityId, kShowHidden);
  ShowItem(kSerialSymbolsId, kShowHidden);
  // Measured before the first ShowFirst, because EdgeGlitchLevelRule resizes the boxes from these
  // numbers and may narrow the edge box at once. Measuring later could take the narrowed width for
  // the full one.
  if (CScopeCtrl* box = Item(kEdgeBoxId)) {
    const RECT r = box->GetRect();
    edgeBox_ = SIZE{r.right - r.left, r.bottom - r.top};
  }
  if (CScopeCtrl* box = Item(kGlitchBoxId)) {
    const RECT r = box->GetRect();
    glitchBoxHeight_ = r.bottom - r.top;
  }
  if (CScopeCtrl* frame = Item(kModeFrameId)) {
    const RECT r = frame->GetRect();
    modeFrameWidth_ = r.right - r.left;
  }
  page_ = {-1, -1, -1, -1};
  UpdateIllustration(nullptr);
  page_[0] = Trig(kTrigMode);
  ShowFirst(page_[0]);
  RefreshMarkerRows();
  CommitSettingChange(1);
  // Set before the call below, which would otherwise return at once.
  ready_ = true;
  OnControlChanged(nullptr);
  return TRUE;
}

void CTriggerDlg::OnControlChanged(CScopeCtrl* changed) {
  using namespace trigger_dlg;
  // Changes that arrive before the layout is finished are dropped; OnInitDialog makes up for them
  // with its own full pass.
  if (!Hwnd() || !ready_) return;
  if (changed == Item(kModeId) && Manager()) Manager()->CloseChildrenOf(kTriggerSetupDialogId);
  if (changed == nullptr) {
    BindSourceControls();
    illustration_ = -1;
    // Takes down what page_ says is shown, before page_[0] is read anew.
    HideFirst(page_[0]);
    UpdateIllustration(nullptr);
    page_[0] = Trig(kTrigMode);
    ShowFirst(page_[0]);
    RefreshMarkerRows();
    CommitSettingChange(1);
    return;
  }
  // GetControlForRecord returns this button for the pattern settings. They select no page, so the
  // picture alone is emptied and drawn again, and the bindings and change rows are passed over.
  if (changed == Item(kDefinePatternId)) {
    illustration_ = -1;
    if (auto* picture = dynamic_cast<CScopePicture*>(Item(kIllustrationId))) picture->SetBitmap(0, true);
    UpdateIllustration(nullptr);
    return;
  }
  if (changed == Item(kConditioningId) || changed == Item(kTriggerActionId)) return;
  sControl* r = changed->GetControlRecord();
  if (!r) return;
  // All matching rows are applied, as one list can feed several targets: a new edge source affects
  // both level and slope. This runs before the change rows, so a page is shown with its new
  // bindings.
  for (const sTrigSourceBinding& row : bindings_) {
    CScopeCtrl* list = Item(row.sourceList);
    if (list && list->GetControlRecord() == r) ApplySourceBinding(row);
  }
  for (const sTrigDlgChange& row : kChangeRows) {
    if (row.group != r->group || row.id != r->id) continue;
    if (!PageMatches(row.first, page_[0]) || !PageMatches(row.second, page_[1]) ||
        !PageMatches(row.third, page_[2]))
      continue;
    RunChange(row.routine);
    break;
  }
  UpdateIllustration(changed);
}

// Names the control that represents a trigger setting. The result is null for a missing record,
// one outside the trigger group, or one that no case below covers.
CScopeCtrl* CTriggerDlg::GetControlForRecord(sControl* record) {
  using namespace trigger_dlg;
  if (!record || record->group != kGroupTrigger) return nullptr;
  const int32_t id = record->id;
  // The serial symbols and their count, whatever their kind.
  if (id >= kTrigSerialKind && id <= kTrigSerialCount) return Item(kSerialSymbolsId);
  if (!IsOneOfN(record)) return nullptr;
  // Settings in this range belong to the Define Pattern button, and just in the pattern and state
  // sub-modes, whose pages hold it. In other modes they get null, since the button then rests at
  // its template place.
  if (id >= kTrigFirstPattern && id <= kTrigClockSource) {
    const int32_t sub = Trig(kTrigAdvMode);
    if (Trig(kTrigMode) == kModeAdvanced && (sub == kSubPattern || sub == kSubState))
      return Item(kDefinePatternId);
    return nullptr;
  }
  if (id == kTrigAdvMode) return Item(kSubModeListId);
  if (id >= kTrigSerialKind && id <= kTrigSerialCount) return Item(kSerialSymbolsId);
  return nullptr;
}

// OK and Cancel take the same steps before their base calls, and neither puts old values back
// here.
int32_t CTriggerDlg::EndOk() {
  using namespace trigger_dlg;
  StartMarkerTimer();
  CommitSettingChange(1);
  return CScopeDlg::EndOk();
}

int32_t CTriggerDlg::EndCancel() {
  using namespace trigger_dlg;
  StartMarkerTimer();
  CommitSettingChange(1);
  return CScopeDlg::EndCancel();
}
