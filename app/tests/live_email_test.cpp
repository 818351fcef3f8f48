// E-mail on trigger on the simulated Velmar board, in the program's own process: with the mail
// settings of the utility group pointing at a local mail server (aiosmtpd on a free 127.0.0.1
// port), e-mail on trigger on and a count of 2, running acquisition delivers two mails, each with
// a GIF of the screen and the setup, and then the instrument stops.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "acquisition/acq_status.h"
#include "app/app.h"
#include "core/run_state.h"
#include "gui/screen_image.h"
#include "gui/scope_view.h"
#include "gui/waveform_wnd.h"
#include "platform/os/config.h"
#include "platform/ui/message.h"
#include "platform/ui/testkit/ui_testkit.h"
#include "platform/ui/window.h"
#include "services/email_service.h"
#include "services/smtp_connection.h"
#include "services/tests/mail_test_support.h"
#include "settings/control.h"
#include "settings/control_kinds.h"
#include "settings/palette.h"
#include "settings/setup_slots.h"
#include "settings/utility_controls.h"
#include "testing/sim_device_root.h"

namespace live_email_test {

// Front-panel words: keys, and knob words (the knob's code and a signed four-bit step count).
constexpr uint32_t kRunKey = 48;
constexpr uint32_t kHorizontalScaleKnob = 208, kStepDown = 0xF;
constexpr int64_t kMicrosBetweenKnobWords = 200000;
constexpr int kTimebaseStepsTo200us = 10;
constexpr int32_t kMailsBeforeStop = 2;
// Channel 1's trace colour in the palette.
constexpr int32_t kChannel1Colour = 21;
// Every wait of the test ends by this watchdog (records under the sanitizers are slow).
constexpr auto kWatchdog = std::chrono::seconds(240);

bool AiosmtpdInstalled() {
  return std::system("/usr/bin/python3 -c 'import aiosmtpd' >/dev/null 2>&1") == 0;
}

// One attachment of a received mail: its file name and decoded bytes.
struct sPart {
  std::string name;
  std::string bytes;
};

class LiveEmail : public vantor::testing::SimDeviceRootTest {
 protected:
  void SetUp() override {
    vantor::testing::SimDeviceRootTest::SetUp();
    if (!AiosmtpdInstalled()) GTEST_SKIP() << "python3-aiosmtpd is missing (scripts/setup.sh)";
    std::filesystem::create_directories(root.Host("mail"));
    sink = std::make_unique<mail_test::MailSink>(root.Host("mail"));
    ASSERT_NE(sink->port(), 0) << "the local mail server did not start";
    root.WriteFile("platform.conf", std::string(kSimConf) + kMailPortKey + " = " +
                                        std::to_string(sink->port()) + "\n");
    plat::config::Reload();

    app = std::make_unique<CScopeApp>("");
    ASSERT_TRUE(app->InitInstance());
    const HWND view = GetScopeViewWindow();
    ASSERT_TRUE(view);
    ASSERT_TRUE(StopFromThePanel());
    for (int i = 0; i < kTimebaseStepsTo200us; ++i) {
      ASSERT_TRUE(ui::PostMessage(view, WM_PANEL_WORD, kHorizontalScaleKnob | kStepDown,
                                  kMicrosBetweenKnobWords));
      ui::testkit::PumpUntilIdle();
    }
  }
  void TearDown() override {
    if (app) {
      ASSERT_TRUE(ui::PostMessage(app->GetMainWindow(), WM_CLOSE, 0, 0));
      EXPECT_EQ(app->Run(), 0);
      app.reset();
    }
    sink.reset();
    vantor::testing::SimDeviceRootTest::TearDown();
  }

  uint64_t Completed() {
    std::lock_guard<std::mutex> hold(device->Acquisition().Mutex());
    return device->Acquisition().Completed();
  }
  // Mails the server has accepted so far (it writes each one before answering).
  int32_t MailsReceived() const {
    int32_t n = 0;
    while (std::filesystem::exists(root.Host("mail/" + std::to_string(n + 1) + ".summary"))) ++n;
    return n;
  }
  // Pumps the GUI thread (which runs the trigger actions) until `done`, or the watchdog ends.
  template <class F>
  static bool PumpUntil(F done) {
    return ui::testkit::PumpUntil(done, kWatchdog);
  }
  std::vector<sPart> Attachments(int32_t mail) const {
    std::vector<sPart> parts;
    const auto s = sink->Summary(mail);
    for (auto [it, end] = s.equal_range("part"); it != end; ++it) {
      const std::string& v = it->second;
      const size_t a = v.find('|'), b = v.find('|', a + 1);
      if (a == std::string::npos || b == std::string::npos) continue;
      const std::string name = v.substr(a + 1, b - a - 1);
      if (name != "-") parts.push_back({name, mail_test::Unhex(v.substr(b + 1))});
    }
    return parts;
  }

  std::unique_ptr<mail_test::MailSink> sink;
  std::unique_ptr<CScopeApp> app;
};

// A decoded GIF: its size and its pixels' colours, rows top down.
struct sGif {
  bool ok = false;
  int width = 0, height = 0;
  std::vector<COLORREF> pixels;
  // The columns of `r` that hold a pixel of colour `c`.
  int32_t ColumnsWith(COLORREF c, const RECT& r) const {
    int32_t n = 0;
    for (int x = std::max<int>(r.left, 0); x < std::min<int>(r.right, width); ++x) {
      bool hit = false;
      for (int y = std::max<int>(r.top, 0); y < std::min<int>(r.bottom, height) && !hit; ++y)
        hit = pixels[static_cast<size_t>(y) * width + x] == c;
      n += hit;
    }
    return n;
  }
};
sGif DecodeGif(const std::string& path) {
  sGif g;
  int error = 0;
  GifFileType* in = DGifOpenFileName(path.c_str(), &error);
  if (!in) return g;
  if (DGifSlurp(in) == GIF_OK && in->ImageCount == 1) {
    const SavedImage& image = in->SavedImages[0];
    const ColorMapObject* map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : in->SColorMap;
    if (map && image.ImageDesc.Width == in->SWidth && image.ImageDesc.Height == in->SHeight) {
      g.ok = true;
      g.width = in->SWidth;
      g.height = in->SHeight;
      const size_t n = static_cast<size_t>(g.width) * g.height;
      for (size_t i = 0; i < n; ++i) {
        const GifColorType& c = map->Colors[image.RasterBits[i] % map->ColorCount];
        g.pixels.push_back(RGB(c.Red, c.Green, c.Blue));
      }
    }
  }
  DGifCloseFile(in, &error);
  return g;
}

TEST_F(LiveEmail, TwoTriggerMailsCarryTheScreenAndSetupThenTheInstrumentStops) {
  // The mail settings, as the e-mail dialogs enter them; the server answers the check that
  // setting it runs.
  ASSERT_EQ(SetControlPointerById(kGroupUtilities, kUtilMailTo, "bench@lab.example"),
            kResultChanged);
  ASSERT_EQ(SetControlPointerById(kGroupUtilities, kUtilMailFrom, "scope@lab.example"),
            kResultChanged);
  ASSERT_EQ(SetControlPointerById(kGroupUtilities, kUtilMailServer, "127.0.0.1"), kResultChanged);
  SetControlIntById(kGroupUtilities, kUtilAttachSetup, 1);
  SetControlIntById(kGroupUtilities, kUtilActionCount, kMailsBeforeStop);
  SetControlIntById(kGroupUtilities, kUtilMailOnTrigger, 1);
  ASSERT_EQ(UtilityValue(kUtilMailOnTrigger), 1) << "e-mail on trigger was refused";
  ASSERT_EQ(UtilityValue(kUtilActionCount), kMailsBeforeStop);
  ui::testkit::PumpUntilIdle();
  ASSERT_EQ(MailsReceived(), 0);

  const uint64_t before = Completed();
  ASSERT_TRUE(device->InjectKey(kRunKey));
  const bool stopped =
      PumpUntil([&] { return MailsReceived() >= kMailsBeforeStop && GetRunState() == 0; });
  ASSERT_TRUE(stopped) << "mails " << MailsReceived() << ", run state " << GetRunState()
                       << ", records " << Completed() - before;
  EXPECT_GT(Completed(), before);

  // Stopped: the acquisition loop is held, so nothing more completes, and whatever the GUI
  // thread still had queued sends no further mail.
  EXPECT_EQ(g_AcqRunning.load(), 0);
  const uint64_t atStop = Completed();
  ui::testkit::PumpUntilIdle();
  EXPECT_EQ(Completed(), atStop);
  EXPECT_EQ(MailsReceived(), kMailsBeforeStop);
  EXPECT_EQ(EmailService().TriggerActionsDone(), kMailsBeforeStop);
  // Both trigger actions are off.
  EXPECT_EQ(UtilityValue(kUtilMailOnTrigger), 0);
  EXPECT_FALSE(EmailService().MailArmed());

  RECT frame{};
  ASSERT_TRUE(ui::GetWindowRect(app->GetMainWindow(), &frame));
  ASSERT_NE(g_pWaveformWnd, nullptr);
  const RECT onScreen = g_pWaveformWnd->GetGridScreenRect();
  const RECT grid{onScreen.left - frame.left, onScreen.top - frame.top, onScreen.right - frame.left,
                  onScreen.bottom - frame.top};
  const RgbColour c1 = g_ScopePalette.GetColor(kChannel1Colour);
  const COLORREF trace = RGB(RgbRed(c1), RgbGreen(c1), RgbBlue(c1));
  for (int32_t mail = 1; mail <= kMailsBeforeStop; ++mail) {
    SCOPED_TRACE("mail " + std::to_string(mail));
    const auto s = sink->Summary(mail);
    auto value = [&](const char* key) {
      const auto it = s.find(key);
      return it == s.end() ? std::string() : it->second;
    };
    EXPECT_EQ(value("subject").rfind("Your Lumetra has triggered. (Serial Number: ", 0), 0u)
        << value("subject");
    EXPECT_EQ(value("to"), "bench@lab.example");
    EXPECT_EQ(value("mailfrom"), "scope@lab.example");
    const std::vector<sPart> parts = Attachments(mail);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].name, "Screen.gif");
    EXPECT_EQ(parts[1].name, "Setup.set");
    // The picture is the whole main window as the screen shows it, as a screen image file: 640
    // wide (the window's frame cut evenly on both sides), its own height.
    const std::string gifName = "mailed" + std::to_string(mail) + ".gif";
    root.WriteFile(gifName, parts[0].bytes);
    const sGif gif = DecodeGif(root.Host(gifName));
    ASSERT_TRUE(gif.ok);
    EXPECT_EQ(gif.width, std::min<int32_t>(frame.right - frame.left, kScreenImageWidth));
    EXPECT_EQ(gif.height, frame.bottom - frame.top);
    // The live trace is in the picture, in channel 1's colour, across the grid (the sine fills
    // the record; a few columns may fall on the grid's own lines).
    EXPECT_GE(gif.ColumnsWith(trace, grid), (grid.right - grid.left) * 9 / 10);
    // The setup loads back as a setup.
    const std::string setupName = "mailed" + std::to_string(mail) + ".set";
    root.WriteFile("drives/c/scope/temp/" + setupName, parts[1].bytes);
    EXPECT_EQ(LoadSetupFile("C:\\scope\\temp\\" + setupName, 0, 0), 0);
  }
}

}  // namespace live_email_test
