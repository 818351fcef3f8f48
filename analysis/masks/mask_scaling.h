// The mask's scaling: how mask units meet the time axis (X1, delta X, X2) and the vertical units
// of the source (the 0 and 1 levels), the reactions to their changes, scale to screen and
// restore, the auto-fit kind with its alignment row, the automask units, the vertical inversion
// of a mask with its levels, source and trigger, and the acquisition that follows a
// communication trigger's bit time.
#pragma once
#include <cstdint>

#include "analysis/masks/mask_align_params.h"

// Controls of the scaling and alignment beside those of mask_settings_ids.h.
constexpr int32_t kMaskScaleToScreenId = 6;
constexpr int32_t kMaskAutoSourceId = 16;
constexpr int32_t kMaskAutoUnitsId = 17;
constexpr int32_t kMaskAutoRelXId = 18, kMaskAutoRelYId = 19;
constexpr int32_t kMaskAutoAbsXId = 20, kMaskAutoAbsYId = 21;
constexpr int32_t kMaskAutoCreateId = 22;
constexpr int32_t kMaskRestoreScalingId = 45;
constexpr int32_t kMaskUseFileSetupId = 52;
constexpr int32_t kMaskAutoFitId = 66;
constexpr int32_t kMaskBindLevelsId = 67;
constexpr int32_t kMaskX2Id = 70;
constexpr int32_t kMaskSearchTimeId = 73;
constexpr int32_t kMaskAlignId = 77;
constexpr int32_t kMaskUnitsAbsolute = 1;
// The screen's divisions.
constexpr double kMaskHorizontalDivisions = 10.0, kMaskVerticalDivisions = 8.0;
constexpr int32_t kMsgMaskNotOnWaveform = 40;  // "This command can't be performed on the selected waveform."

// The scaling last applied and the horizontal reference the failure navigation keeps.
struct sMaskScaleCache {
  double x1 = 0.0, x2 = 0.0;
  double zeroLevel = 0.0, oneLevel = 1.0;
  double horizontalReference = 0.0;
  bool navigating = false;  // a navigation step applies X1 (the reference stays)
};
sMaskScaleCache& MaskScaleCache();

// The alignment row of the current kind (loaded when the kind is selected).
const sAlignParams& CurrentAlignParams();
void LoadAlignParams();

// Reactions of group 23.
void OnMaskXScaleChanged(int32_t id);
void OnMaskYScaleChanged();
void OnMaskSourceChanged();
void OnMaskUnitsChanged();
void OnAutoFitChanged();
void OnInvertMaskChanged();

// The screen a source is drawn on: its left edge and width in time, its centre and height in
// vertical units.
struct sMaskScreen {
  double left = 0.0, width = 0.0;
  double centre = 0.0, height = 0.0;
};
bool MaskScreenOf(int32_t source, sMaskScreen* screen);
// The automask tolerances converted into the units now chosen (absolute: relative x division).
void ConvertAutomaskTolerances(const sMaskScreen& screen);
// X1 2 divisions from the left, delta X 6 divisions, the levels 3 divisions either side of the
// centre; message 40 (nothing changes) when the source is not shown.
void ScaleMaskToScreen();
void ScaleMaskToScreen(const sMaskScreen& screen);
void RestoreMaskScaling();
// The step and limits of delta X and X2 follow X1.
void UpdateMaskXStep();
double MaskXStep();

// Flips the mask vertically (+100 and -100 swap); `withSettings` also mirrors the kind, the 1
// level about the 0 level, the source's offset and the trigger's slope and level. Nothing when
// the kind may not be inverted.
void InvertMask(bool withSettings);
// A mask was read (or cleared): the slots hold it as its file has it.
void MaskReadAsInFile();
// The slots hold the mask flipped as the invert switch says (a recall wrote them back as they
// were saved, or a copy of the mask in force was read).
void MaskInForceFollowsSwitch();

// With a communication trigger (advanced sub-mode 5) and the trigger-locked acquisition on, the
// acquisition runs at the smallest allowed rate strictly above 200 samples a bit.
void ApplyTriggerLockedAcquisition();
