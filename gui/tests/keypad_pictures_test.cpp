// One golden picture each of the numeric keypad (125) and the text keypad (129) as they open.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "gui/alpha_pad.h"
#include "gui/dlg_mgr.h"
#include "gui/num_pad.h"
#include "gui/tests/dialog_test_kit.h"
#include "platform/ui/compositor.h"
#include "platform/ui/dialog.h"
#include "platform/ui/gfx_png.h"
#include "platform/ui/gfx_surface.h"
#include "platform/ui/input.h"
#include "platform/ui/window.h"

namespace dialog_test {
namespace keypad_pictures_test {

constexpr int32_t kGroup = 19;
constexpr int32_t kValue = 1;

// The keypad's window as a PNG (written to <VANTOR_DUMP_FRAME><name>.png for a look).
std::vector<uint8_t> Picture(HWND keypad, const std::string& name) {
  ui::testkit::PumpDialogUntilIdle(keypad);
  const std::unique_ptr<gfx::Surface> screen = ui::ComposeWindows();
  if (!screen) return {};
  RECT r{};
  ui::GetWindowRect(keypad, &r);
  auto part = gfx::Surface::Create(r.right - r.left, r.bottom - r.top);
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) part->SetPixel(x - r.left, y - r.top, screen->GetPixel(x, y));
  std::vector<uint8_t> png = gfx::EncodePng(*part);
  if (const char* dump = std::getenv("VANTOR_DUMP_FRAME")) {
    if (FILE* f = std::fopen((std::string(dump) + name + ".png").c_str(), "wb")) {
      std::fwrite(png.data(), 1, png.size(), f);
      std::fclose(f);
    }
  }
  return png;
}

uLong Crc(const std::vector<uint8_t>& png) { return crc32(0, png.data(), static_cast<uInt>(png.size())); }

class KeypadPictures : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    ui::ResetKeyState();
  }
  void TearDown() override {
    ui::ResetKeyState();
    DialogTest::TearDown();
  }
};

TEST_F(KeypadPictures, TheNumericKeypadIsGolden) {
  TestGroup group(kGroup);
  sControl* record = group.AddNumber(kValue, kSubtypeDouble, 0, 10, 0.0025, 1, 3, 0, "delay");
  group.Install();
  auto* pad = dynamic_cast<CNumPad*>(g_pDlgMgr->GetDialog(kNumPadDialogId));
  ASSERT_NE(pad, nullptr);
  CScopeButton opener;
  opener.BindControlRecord(record, false);
  pad->SetOpener(&opener, RECT{20, 40, 120, 60}, "Delay");
  std::vector<uint8_t> png;
  ui::testkit::DialogScript script;
  script.Then([&](HWND k) {
    png = Picture(k, "keypad125");
    ui::EndDialog(k, IDCANCEL);
  });
  g_pDlgMgr->OpenDialog(kNumPadDialogId, 0, cDlgMgr::kModal, -1, 0);
  // "Enter Delay" over +2.50E-03 selected, the digits, point, sign, Eex, Del, Clear, m u n p and
  // the Set To keys.
  constexpr size_t kGoldenSize = 2455;
  constexpr uLong kGoldenCrc = 1810950862;
  EXPECT_EQ(png.size(), kGoldenSize);
  EXPECT_EQ(Crc(png), kGoldenCrc);
}

TEST_F(KeypadPictures, TheTextKeypadIsGolden) {
  std::vector<uint8_t> png;
  ui::testkit::DialogScript script;
  script.Then([&](HWND k) {
    png = Picture(k, "keypad129");
    ui::EndDialog(k, IDCANCEL);
  });
  char text[32] = "";
  AlphaPadEdit(text, "Enter filename", 32, "trace.wfm", 0, 0, kAlphaPadDialogId);
  // "Enter filename" over trace.wfm selected and the keys of the single-line layout.
  constexpr size_t kGoldenSize = 3638;
  constexpr uLong kGoldenCrc = 418009711;
  EXPECT_EQ(png.size(), kGoldenSize);
  EXPECT_EQ(Crc(png), kGoldenCrc);
}

}  // namespace
}  // namespace dialog_test
