/*
 * Builds the models in dependency order, publishes them through globals and takes them down in
 * reverse. The unique pointers own the objects, while the globals and the loop board are borrowed
 * views, so Delete must clear these views before it frees anything. The Ostrel access and the
 * interpolator belong to the caller and are only remembered here, so that Delete can recognise
 * them.
 */
#include "families/velmar/hs_board_models.h"

#include <new>

#include "acquisition/hs/hs_chip.h"
#include "acquisition/hs/hs_inner_loop.h"
#include "acquisition/hs/hs_muxing_config.h"
#include "acquisition/hs/hs_rt_loops.h"
#include "acquisition/hs/hs_window_template.h"
#include "core/startup_trace.h"
#include "hardware/chips/ostrel/ostrel_quillon_acquire.h"
#include "settings/acquisition_records.h"

namespace Velmar {

namespace hs_board_models {
template <class T, class... Args>
std::unique_ptr<T> Make(Args&&... args) {
  // A failed allocation gives an empty pointer instead of an exception, which is why Create tests
  // the models before using them.
  return std::unique_ptr<T>(new (std::nothrow) T(std::forward<Args>(args)...));
}
}  // namespace hs_board_models

cHSBoardModels::cHSBoardModels() = default;
cHSBoardModels::~cHSBoardModels() = default;

void cHSBoardModels::Create(cAcqHwVars* vars, int32_t maxDepth, int32_t muxingDepth,
                            cOstrelMgrAccess* ostrel, cHSInterp* interp,
                            const sStepNames& names, void (*built)(void*, const char*),
                            void* context) {
  using hs_board_models::Make;
  ostrel_ = ostrel;
  interp_ = interp;
  timing_ = Make<cSourceTimingTable>();
  muxing_ = Make<cHSMuxingConfig>(vars, maxDepth, muxingDepth, &HSChipSet(), ostrel);
  // The template is handed the raw timing and muxing pointers, so both are made before it and
  // outlive it in Delete.
  template_ = Make<cHSWindowTemplate>(timing_.get(), vars, muxing_.get(), &HSChipSet(), ostrel);
  if (muxing_) {
    // The object the global held before is deleted here, because the global is about to point at
    // one owned by this class; the comparison keeps the new object from being deleted.
    if (g_pMuxingConfig != muxing_.get()) delete g_pMuxingConfig;
    g_pMuxingConfig = muxing_.get();
    // The mode the settings hold (none until the first change): the Ostrel manager learns it.
    muxing_->SetMuxingMode(g_AcqRecord.muxingMode);
  }
  if (template_) {
    if (g_pWindowTemplate != template_.get()) delete g_pWindowTemplate;
    g_pWindowTemplate = template_.get();
    g_pHSWindowTemplate = template_.get();
  }
  // The loop board is filled before InstallHSLoops is called below; a model that could not be
  // allocated is entered as null.
  g_HSLoopBoard.muxing = muxing_.get();
  g_HSLoopBoard.ostrel = ostrel;
  g_HSLoopBoard.interp = interp;
  built(context, names.models);
  ostrelStream_ = Make<cOstrelQuillonAcquireStream>();
  ostrelAcquire_ = Make<cOstrelQuillonAcquire>();
  ostrelAvg_ = Make<cOstrelQuillonAcquireAvg>();
  ostrelSlices_ = Make<cOstrelQuillonAcquireAvgAdcSlices>();
  ostrelDump_ = Make<cOstrelQuillonDump>();
  g_pOstrelAcquireStream = ostrelStream_.get();
  g_pOstrelAcquire = ostrelAcquire_.get();
  g_pOstrelAcquireAvg = ostrelAvg_.get();
  g_pOstrelAcquireAvgAdcSlices = ostrelSlices_.get();
  g_pOstrelDump = ostrelDump_.get();
  built(context, names.acquisitions);
  InstallHSLoops();
  built(context, names.loops);
}

void cHSBoardModels::Delete(const sStepNames& names) {
  // These globals are cleared without a comparison, unlike the model globals further down, so
  // whatever they hold at this point is dropped.
  g_pOstrelAcquireStream = nullptr;
  g_pOstrelAcquire = nullptr;
  g_pOstrelAcquireAvg = nullptr;
  g_pOstrelAcquireAvgAdcSlices = nullptr;
  g_pOstrelDump = nullptr;
  ostrelStream_.reset();
  ostrelAcquire_.reset();
  ostrelAvg_.reset();
  ostrelSlices_.reset();
  ostrelDump_.reset();
  TraceStartupCall(names.deleteAcquisitions);
  // The loop slots are emptied while the models still exist, so no installed loop outlives the
  // objects it was set up with.
  for (int32_t slot = 0; slot < kFamilyLoopCount; ++slot) SetFamilyLoop(slot, nullptr);
  if (g_HSLoopBoard.muxing == muxing_.get()) g_HSLoopBoard.muxing = nullptr;
  if (ostrel_ && g_HSLoopBoard.ostrel == ostrel_) g_HSLoopBoard.ostrel = nullptr;
  if (interp_ && g_HSLoopBoard.interp == interp_) g_HSLoopBoard.interp = nullptr;
  // A global that meanwhile points at another object is left alone; just this object's own entry
  // is withdrawn.
  if (template_ && g_pWindowTemplate == template_.get()) g_pWindowTemplate = nullptr;
  if (template_ && g_pHSWindowTemplate == template_.get()) g_pHSWindowTemplate = nullptr;
  // The template goes first, then the muxing configuration, then the timing table, since the
  // template was built on the other two.
  template_.reset();
  if (muxing_ && g_pMuxingConfig == muxing_.get()) g_pMuxingConfig = nullptr;
  muxing_.reset();
  timing_.reset();
  TraceStartupCall(names.deleteModels);
  ostrel_ = nullptr;
  interp_ = nullptr;
}

}  // namespace Velmar
