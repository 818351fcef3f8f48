/*
 * Connects the shared Ostrel debug page to this board by filling a table with control ids and
 * callbacks. The table is built once, with the page, but the callbacks look up the chip and
 * manager anew at each call, so the page may be made before the hardware object exists.
 */
#include "families/tolvi/tolvi_ostrel_debug.h"

#include "families/tolvi/tolvi_hw_obj.h"
#include "families/tolvi/tolvi_ostrel_mgr.h"
#include "families/velmar/ostrel_debug_page.h"
#include "hardware/chips/ostrel/ostrel_chip.h"

namespace Tolvi {

namespace tolvi_ostrel_debug {

cOstrelChip* Chip(int32_t n) { return g_pTolviHwObj ? g_pTolviHwObj->OstrelChip(n) : nullptr; }
cTolviOstrelMgr* Manager() { return g_pTolviHwObj ? g_pTolviHwObj->OstrelMgr() : nullptr; }

Velmar::sOstrelDebugBoard Board() {
  Velmar::sOstrelDebugBoard b;
  // The ids go in by position, so their order must match the shared page's. The numbers jump from
  // 130 to 133.
  b.ids = {kTolviOstrelSelectCtl,     kTolviOstrelOperationCtl,       kTolviOstrelFileToChipCtl,
           kTolviOstrelChipToFileCtl, kTolviOstrelFileNameCtl,        kTolviOstrelSelectFileCtl,
           kTolviOstrelResetCtl,      kTolviOstrelTestCtl,            kTolviOstrelDoBistCtl,
           kTolviOstrelViewBistCtl,   kTolviOstrelTwoChannelsCtl,     kTolviOstrelNdecCtl,
           kTolviOstrelDelayCtl,      kTolviOstrelApplyDecimationCtl, kTolviOstrelAcqPointsCtl,
           kTolviOstrelAcqOffsetCtl,  kTolviOstrelAcqFileNameCtl,     kTolviOstrelDoAcqCtl,
           kTolviOstrelDoStreamCtl,   kTolviOstrelDoDumpCtl,          kTolviOstrelViewAcqCtl,
           kTolviOstrelDisplayModeCtl};
  b.chip = Chip;
  // Memory controller n carries ADC n's stream.
  b.streamChannel = [](int32_t n) { return n; };
  b.restartClocks = [] {
    if (cTolviOstrelMgr* mgr = Manager()) mgr->RestartAdcClocks();
  };
  b.retest = [](int32_t n) {
    cOstrelChip* chip = Chip(n);
    if (!chip) return;
    // Without a manager the power-up tests are skipped, but the report and ProgramAll still run.
    // ProgramAll stays last, after the tests.
    if (cTolviOstrelMgr* mgr = Manager()) mgr->PowerUpChips(n, cOstrelMgr::kBistAndPtest);
    chip->WriteTestReport();
    chip->ProgramAll();
  };
  return b;
}

}  // namespace tolvi_ostrel_debug

Velmar::cOstrelDebugPage& TolviOstrelDebugPage() {
  static Velmar::cOstrelDebugPage page(tolvi_ostrel_debug::Board());
  return page;
}

sControl* const* TolviOstrelDebugControls() { return TolviOstrelDebugPage().Controls(); }

}  // namespace Tolvi
