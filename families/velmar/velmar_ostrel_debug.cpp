/*
 * Connects the shared Ostrel debug page to the Velmar hardware. Board fills a description with
 * control ids, limits and callbacks, and one page is built from it on first use. The free
 * functions at the end forward to that page, whose callbacks reach the chips, the clocks and the
 * calibration block through the family's global objects.
 */
#include "families/velmar/velmar_ostrel_debug.h"

#include "calibration/param_text/param_text_file.h"
#include "families/velmar/velmar_acq_hw_vars.h"
#include "families/velmar/velmar_cal_block.h"
#include "families/velmar/velmar_cal_factor_file.h"
#include "families/velmar/velmar_hw_obj.h"
#include "families/velmar/velmar_ostrel_mgr.h"
#include "hardware/chips/ostrel/ostrel_chip.h"

namespace Velmar {

namespace velmar_ostrel_debug {

// The callbacks look the global objects up on each call instead of capturing them, so the page can
// be built before the hardware object exists.
sOstrelDebugBoard Board() {
  sOstrelDebugBoard b;
  // The ids are matched by position, so their order must follow the declaration of the field they
  // fill.
  b.ids = {kOstrelSelectCtl,       kOstrelOperationCtl,     kOstrelFileToChipCtl,
           kOstrelChipToFileCtl,   kOstrelFileNameCtl,      kOstrelSelectFileCtl,
           kOstrelResetCtl,        kOstrelTestCtl,          kOstrelDoBistCtl,
           kOstrelViewBistCtl,     kOstrelTwoChannelsCtl,   kOstrelNdecCtl,
           kOstrelDelayCtl,        kOstrelApplyDecimationCtl, kOstrelAcqPointsCtl,
           kOstrelAcqOffsetCtl,    kOstrelAcqFileNameCtl,   kOstrelDoAcqCtl,
           kOstrelDoStreamCtl,     kOstrelDoDumpCtl,        kOstrelViewAcqCtl,
           kOstrelDisplayModeCtl};
  b.streamName = "Do DoStream";
  b.dumpName = "Do DoDump";
  b.fileNameBytes = 4096;
  b.refuseLongNames = false;
  b.leastAcqPoints = 1;
  b.operationsByValue = false;
  b.chip = [](int32_t n) { return g_pVelmarHwObj ? g_pVelmarHwObj->OstrelChip(n) : nullptr; };
  b.streamChannel = [](int32_t n) {
    // The number given is also the answer when there are no acquisition variables to map it.
    int32_t channel = n;
    if (g_pVelmarAcqHwVars) g_pVelmarAcqHwVars->MapChannelMode(n, &channel);
    return channel;
  };
  b.restartClocks = [] {
    if (g_pVelmarHwObj && g_pVelmarHwObj->OstrelMgr())
      g_pVelmarHwObj->OstrelMgr()->RestartAdcClocks();
  };
  b.retest = [](int32_t n) {
    cOstrelChip* chip = g_pVelmarHwObj ? g_pVelmarHwObj->OstrelChip(n) : nullptr;
    if (!chip) return;
    chip->WriteTestReport();
    // The chip is programmed again after the test report, and its calibration follows last so that
    // ProgramAll cannot leave other values over it.
    chip->ProgramAll();
    // Needs no check of its own: a chip was found, so the hardware object exists.
    g_pVelmarHwObj->ApplyOstrelCal(n);
  };
  b.readFactors = [](int32_t n, const char* path) {
    cParamTextFile file;
    if (!file.Open(path, false)) return;
    // The factors are read into the active calibration block first. If the read fails, the chip is
    // not programmed again.
    const bool read =
        sCalFactorFile{&ActiveVelmarCalBlock().header, &file}.ReadOstrelFactors(n) != 0;
    file.Close();
    // The chip takes the factors it was given.
    if (read && g_pVelmarHwObj) g_pVelmarHwObj->ApplyOstrelCal(n);
  };
  b.writeFactors = [](int32_t n, const char* path) {
    cParamTextFile file;
    if (!file.Open(path, true)) return;
    sCalFactorFile{&ActiveVelmarCalBlock().header, &file}.WriteOstrelFactors(n);
    file.Close();
  };
  return b;
}

}  // namespace velmar_ostrel_debug

cOstrelDebugPage& VelmarOstrelDebugPage() {
  // Built once, on the first call, and shared by the functions below, so they all act on the same
  // page state.
  static cOstrelDebugPage page(velmar_ostrel_debug::Board());
  return page;
}

sControl* const* OstrelDebugControls() { return VelmarOstrelDebugPage().Controls(); }
void LoadChipControls() { VelmarOstrelDebugPage().LoadChipControls(); }
void ReadChipFactorsFile() { VelmarOstrelDebugPage().ReadFactorsFile(); }
void WriteChipFactorsFile() { VelmarOstrelDebugPage().WriteFactorsFile(); }
void WriteBistReport() { VelmarOstrelDebugPage().WriteBistReport(); }
void ApplyDecimation() { VelmarOstrelDebugPage().ApplyDecimation(); }
void DumpRawAcq() { VelmarOstrelDebugPage().DumpRawAcq(); }
void DumpStreamAcq() { VelmarOstrelDebugPage().DumpStreamAcq(); }
void DumpDumpAcq() { VelmarOstrelDebugPage().DumpDumpAcq(); }
void ResetOstrelChips() { VelmarOstrelDebugPage().ResetChips(); }
void RetestChip() { VelmarOstrelDebugPage().RetestChip(); }

}  // namespace Velmar
