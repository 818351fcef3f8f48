/*
 * Connects the mask control group to the mask modules: a changed control arrives at
 * ControlChanged, which marks the mask regions as changed, runs the one handler for that id and
 * then redraws. The owner holds almost no state itself; the mask, the engine and the file flags
 * live in shared state that the handlers work on. InitMaskGroup sets that state up once the group
 * exists, and Reapply and Reset prepare the polygons again later. The owner also arms the start-up
 * restore that RestoreCurrentMask uses up.
 */
#include "analysis/masks/mask_group_owner.h"

#include "analysis/masks/mask_drawing.h"
#include "analysis/masks/mask_editor.h"
#include "analysis/masks/mask_engine.h"
#include "analysis/masks/mask_file_reader.h"
#include "analysis/masks/mask_fixed_files.h"
#include "analysis/masks/mask_model.h"
#include "analysis/masks/mask_navigation.h"
#include "analysis/masks/mask_neighbours.h"
#include "analysis/masks/mask_regions.h"
#include "analysis/masks/mask_result_readouts.h"
#include "analysis/masks/mask_results.h"
#include "analysis/masks/mask_run_control.h"
#include "analysis/masks/mask_scaling.h"
#include "analysis/masks/automask.h"
#include "analysis/masks/mask_align.h"
#include "analysis/masks/mask_settings_ids.h"
#include "core/key_bindings.h"
#include "settings/control_db.h"
#include "settings/control_values.h"

namespace mask_group_owner {

constexpr int32_t kActionFailureStop = 415;

bool MarginsOn() { return GetControlInt(kMaskGroup, kMaskMarginsId) != 0; }

// Decides which redraw ends ControlChanged. A new editor control must be added here as well as to
// the switch there, or each change of it redraws as if the mask itself had changed. The two cursor
// ids have no case there and need only this entry.
bool IsEditorControl(int32_t id) {
  switch (id) {
    case kMaskEditPolygonId:
    case kMaskEditPointId:
    case kMaskCursorXId:
    case kMaskCursorYId:
    case kMaskEditorStepsId:
    case kMaskInsertPointId:
    case kMaskDeletePointId:
    case kMaskSetPointId:
    case kMaskDeletePolygonId:
    case kMaskBeginShiftId:
    case kMaskShiftXId:
    case kMaskShiftYId:
    case kMaskCancelShiftId:
    case kMaskEndShiftId: return true;
    default: return false;
  }
}

class cMaskGroupOwner : public cMaskGroupNeighbours {
 public:
  void AfterInit() override { InitMaskGroup(); }

  void Reapply(int32_t) override {
    sMaskFileState& files = MaskFileState();
    // Only the first call, direct or through Reset, arms the restore. Later recalls leave the flag
    // alone, so a change of the restore control then loads nothing from Current.msk.
    if (!restoreUsed_) {
      files.startupRestore = true;
      restoreUsed_ = true;
    }
    InitMaskPolygons(false, MarginsOn());
  }

  void Reset() override {
    // The vertex limit is put back before Reapply so that the polygons are initialised under the
    // default limit.
    SetMaskVertexLimit(kMaskVertexLimit);
    Reapply(0);
  }

  void ControlChanged(int32_t id) override {
    // Runs for every id, even one without a case below, and before the handler does its work.
    MarkMaskRegionsChanged();
    switch (id) {
      case kMaskTestOnId: ApplyMaskTestState(false); break;
      case kMaskSourceId: OnMaskSourceChanged(); break;
      // The three x controls share one handler, which gets the id to tell which of them moved.
      case kMaskX1Id:
      case kMaskXDeltaId:
      case kMaskX2Id: OnMaskXScaleChanged(id); break;
      case kMaskZeroLevelId:
      case kMaskOneLevelId: OnMaskYScaleChanged(); break;
      case kMaskScaleToScreenId: ScaleMaskToScreen(); break;
      case kMaskRestoreScalingId: RestoreMaskScaling(); break;
      case kMaskAutoUnitsId: OnMaskUnitsChanged(); break;
      case kMaskAutoFitId: OnAutoFitChanged(); break;
      case kMaskInvertId: OnInvertMaskChanged(); break;
      case kMaskAutoCreateId: CreateAutomask(); break;
      case kMaskAlignId: AlignMask(); break;
      case kMaskFoldingId: OnFoldingChanged(); break;
      case kMaskEyeBitsId: OnMaskTestSourceListChanged(); break;
      case kMaskEditPolygonId: SelectCurrentPolygon(); break;
      case kMaskEditPointId: OnEditorPointChanged(); break;
      case kMaskEditorStepsId: UpdateEditorSteps(); break;
      case kMaskInsertPointId: InsertMaskPoint(); break;
      case kMaskDeletePointId: DeleteMaskPoint(); break;
      case kMaskSetPointId: SetMaskPoint(); break;
      case kMaskDeletePolygonId: DeleteMaskPolygon(); break;
      case kMaskBeginShiftId: BeginMaskShift(); break;
      case kMaskShiftXId:
      case kMaskShiftYId: ShiftMaskPolygon(); break;
      case kMaskCancelShiftId: CancelMaskShift(); break;
      case kMaskEndShiftId: EndMaskShift(); break;
      case kMaskFailureIndexId: GoToFailure(); break;
      case kMaskNavigateStartId: StartFailureNavigation(); break;
      case kMaskNavigationModeId: OnNavigationModeChanged(); break;
      case kMaskNavigateNextId: NextFailure(); break;
      case kMaskNavigatePreviousId: PreviousFailure(); break;
      case kMaskNavigateFirstId: FirstFailure(); break;
      case kMaskNavigateLastId: LastFailure(); break;
      // The run condition and its limits have no handlers of their own; a change of any of them
      // applies the test sources again.
      case kMaskRunUntilId:
      case kMaskFailuresAId:
      case kMaskFailuresBId:
      case kMaskWaveformsId:
      case kMaskSamplesId:
      case kMaskMinutesId: ApplyMaskTestSources(); break;
      // The front panel key bound in InitMaskGroup acts on this same control.
      case kMaskFailureStopId: MaskFailureStop(true); break;
      case kMaskMarginsId:
        OnMaskMarginsChanged(MarginsOn());
        UpdateEditorPolygonLimit();
        // The margin percentage is read afresh when margins go on, because a change made while
        // they were off recomputed nothing.
        if (MarginsOn()) RecomputeMarginPolygons(GetControlDouble(kMaskGroup, kMaskMarginPercentId));
        // A run's results follow: the set placed before is updated, the other placed.
        if (MaskEngineState().running) {
          // `running` guards both calls, so switching margins outside a run places no results; the
          // panel below is drawn either way.
          UpdateMaskResults(!MarginsOn());
          InstallOrUpdateMaskResults(true);
        }
        DrawMaskResultsPanel();
        break;
      case kMaskMarginPercentId:
        if (MarginsOn()) RecomputeMarginPolygons(GetControlDouble(kMaskGroup, kMaskMarginPercentId));
        break;
      // Has an effect only while `startupRestore` is set, which Reapply does once.
      case kMaskRestoreCurrentId: RestoreCurrentMask(); break;
      case kMaskDeleteId: ClearMask(); break;
      case kMaskStartId: StartMaskTest(); break;
      case kMaskStopId: StopMaskTest(); break;
      default: break;
    }
    // The editor's selections and cursor leave the mask as it is: the display redraws for the
    // edits it was told of. Anything else may have changed the mask, its scaling or its source.
    if (IsEditorControl(id))
      DrawMaskEdits();
    else
      DrawMaskOnPlane();
  }

 private:
  bool restoreUsed_ = false;
};

}  // namespace mask_group_owner

void InitMaskGroup() {
  // The key is bound to the control found here, so the mask group's controls must be registered
  // before this runs; AfterInit is where the owner calls it.
  BindFrontPanelKey(mask_group_owner::kActionFailureStop, FindControl(kMaskGroup, kMaskFailureStopId),
                    kBindAction);
  SetMaskName("");
  sMaskEngineState& st = MaskEngineState();
  // The engine state is put to rest before the polygons are initialised, so no run or display
  // counts as active on a mask that is being emptied.
  st.running = false;
  st.display = false;
  st.installedResults = kMaskResultsNone;
  InitMaskPolygons(true, false);
  InstallMaskEditorControls();
  InstallMaskNavigationControls();
}

// The class stays private to this source, and callers see the neighbour interface alone. The
// caller owns the object. Each new owner starts with `restoreUsed_` false and would arm the
// start-up restore again, so one owner should serve the whole session.
std::unique_ptr<cMaskGroupNeighbours> MakeMaskGroupOwner() {
  return std::make_unique<mask_group_owner::cMaskGroupOwner>();
}
