// The probe sheets' test bench: a four-channel model, the probe manager over simulated probes,
// the probe groups in the settings, the dialog manager and a pane to host the sheets.
#pragma once
#include <gtest/gtest.h>

#include <memory>

#include "core/instrument_info.h"
#include "gui/scope_wnd.h"
#include "gui/tests/dialog_test_kit.h"
#include "platform/ui/window.h"
#include "probes/probe_manager.h"
#include "probes/tests/probe_bench.h"
#include "settings/control_db.h"
#include "settings/tests/control_test_kit.h"
#include "testing/temp_root.h"

namespace dialog_test::probe_sheet_kit {

constexpr int32_t kFourChannelModel = 21;
constexpr int32_t kTwoChannelWithExtTrigger = 5;

class ProbeSheetTest : public DialogTest {
 protected:
  void SetUp() override {
    g_InstrumentInfo.SetForcedModelId(kFourChannelModel);
    bench_ = std::make_unique<probe_test::ManagerBench>();
    for (int32_t n = 0; n < kProbeInputs; ++n)
      SetGroupDescriptor(ProbeGroup(n), ProbeGroupDescriptor(n));
    settings_test::StartDatabase();
    DialogTest::SetUp();
    host_ = ui::CreateWindowEx(0, WC_STATIC, "", WS_POPUP, 0, 0, 8, 8, HWND(), HMENU(), nullptr,
                               nullptr);
    ASSERT_TRUE(pane_.Create(host_, RECT{0, 0, 8, 8}, 5));
  }
  void TearDown() override {
    ui::DestroyWindow(host_);
    DialogTest::TearDown();
    for (int32_t n = 0; n < kProbeInputs; ++n) SetGroupDescriptor(ProbeGroup(n), nullptr);
    bench_.reset();
    g_InstrumentInfo.SetForcedModelId(0);
    settings_test::StartDatabase();
  }
  // The sheet `id`, opened modeless, once the messages of its opening ran.
  template <typename Sheet>
  Sheet* OpenSheet(int32_t id) {
    g_pDlgMgr->OpenDialog(id, 0, cDlgMgr::kModeless, -1, 0);
    Pump();
    return dynamic_cast<Sheet*>(g_pDlgMgr->GetOpenDialog(id));
  }

  vantor::testing::TempRoot root_;
  std::unique_ptr<probe_test::ManagerBench> bench_;
  HWND host_;
  CScopeWnd pane_;
};

}  // namespace dialog_test::probe_sheet_kit
