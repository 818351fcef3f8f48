// The golden picture of the "Digital Setup" sheet's Enable page on a model with two pods.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/instrument_info.h"
#include "gui/dig_setup_dlg.h"
#include "gui/label_list.h"
#include "gui/scope_wnd.h"
#include "gui/tests/dialog_picture.h"
#include "gui/tests/dialog_test_kit.h"
#include "platform/ui/compositor.h"
#include "platform/ui/gfx_png.h"
#include "platform/ui/gfx_surface.h"
#include "platform/ui/window.h"
#include "settings/control_db.h"
#include "settings/digital_channels.h"
#include "settings/settings_bracket.h"
#include "settings/tests/control_test_kit.h"
#include "testing/temp_root.h"

namespace dialog_test {
namespace digital_setup_picture_test {

constexpr int32_t kTwoPodModel = 17;
constexpr int32_t kMediumTraces = 1;

class DigitalSetupPicture : public DialogTest {
 protected:
  void SetUp() override {
    ForgetLabelList();
    g_InstrumentInfo.SetForcedModelId(kTwoPodModel);
    settings_test::StartDatabase();
    DialogTest::SetUp();
    // The trace size's choices as a first change leaves them (medium, large).
    UiSetControlById(kGroupDigital, kDigSize, kMediumTraces);
    // The scope fonts the titles are measured in come with the first pane.
    host_ = ui::CreateWindowEx(0, WC_STATIC, "", WS_POPUP, 0, 0, 8, 8, HWND(), HMENU(), nullptr,
                               nullptr);
    ASSERT_TRUE(pane_.Create(host_, RECT{0, 0, 8, 8}, 5));
  }
  void TearDown() override {
    ui::DestroyWindow(host_);
    DialogTest::TearDown();
    ForgetLabelList();
    g_InstrumentInfo.SetForcedModelId(0);
    settings_test::StartDatabase();
  }
  vantor::testing::TempRoot root_;
  HWND host_;
  CScopeWnd pane_;
};

TEST_F(DigitalSetupPicture, TheEnablePageWithTwoPodsIsGolden) {
  g_pDlgMgr->OpenDialog(kDigitalSetupDialogId, 0, cDlgMgr::kModeless, -1, 0);
  ui::testkit::PumpUntilIdle();
  auto* sheet = dynamic_cast<CDigDlg*>(g_pDlgMgr->GetOpenDialog(kDigitalSetupDialogId));
  ASSERT_NE(sheet, nullptr);
  ASSERT_EQ(sheet->ActivePageIndex(), 0);
  const auto [size, crc] = DialogPicture(*sheet, "digital_enable");
  constexpr size_t kGoldenSize = 7617;
  constexpr uLong kGoldenCrc = 438727019;
  EXPECT_EQ(size, kGoldenSize);
  EXPECT_EQ(crc, kGoldenCrc);
}

}  // namespace digital_setup_picture_test
}  // namespace dialog_test
