// The memory controller's service tests on the started instrument over the simulated Velmar board,
// whose converters dump their records into the memory controllers: the raw dump's codes carry
// the input signal in every one of its points (at the default 100 ns/div the converter's own
// window holds some 20,800 samples).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/app.h"
#include "hardware/memctl/quillon_selftests.h"
#include "platform/ui/message.h"
#include "platform/ui/testkit/ui_testkit.h"
#include "platform/ui/winuser.h"
#include "sim/signal_source.h"
#include "testing/sim_device_root.h"

namespace quillon_service_sim_test {

constexpr size_t kDumpPoints = 32000;
// Channel 1 carries a fast sine: each stretch of the dump looked at on its own holds many of its
// periods, whose codes spread far more than the noise alone does.
constexpr double kSineHz = 100e6, kSineVpp = 1.0;
constexpr size_t kStretches = 8;
constexpr int kLeastSignalSpread = 20;
constexpr int32_t kChannel1 = 0;
// The first points of the dump checked against the span of the others.
constexpr size_t kLeadChecked = 8;

class QuillonServiceSim : public vantor::testing::SimDeviceRootTest {
 protected:
  // The codes of the dump's first channel: the lines after its title and empty line.
  static std::vector<int> FirstChannelCodes(const std::string& text) {
    std::vector<int> codes;
    std::istringstream in(text);
    std::string line;
    for (int skipped = 0; skipped < 2 && std::getline(in, line); ++skipped) {
    }
    while (codes.size() < kDumpPoints && std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty()) break;
      codes.push_back(std::atoi(line.c_str()));
    }
    return codes;
  }
};

TEST_F(QuillonServiceSim, TheRawDumpCarriesTheSignalInEveryPoint) {
  ui::testkit::BoxScript boxes;
  auto app = std::make_unique<CScopeApp>("");
  ASSERT_TRUE(app->InitInstance());
  ASSERT_TRUE(StopFromThePanel());
  root.WriteFile("drives/c/scope/data/.keep", "");
  sim::sSignal sine = sim::sSignal::Default(kChannel1);
  sine.freq = kSineHz;
  sine.vpp = kSineVpp;
  device->Signals().SetSignal(kChannel1, sine);

  char message[kQuillonTestTextBytes] = {};
  ASSERT_EQ(DumpRawAdcData(0, message), 1) << message;
  const std::string text = root.ReadFile("drives/c/scope/data/raw.txt");
  ASSERT_EQ(text.rfind("32000 Points Raw ADC Data From Channel 1", 0), 0u);
  const std::vector<int> codes = FirstChannelCodes(text);
  ASSERT_EQ(codes.size(), kDumpPoints);
  // The record is read from where the converter's dump landed: its first codes are the signal's
  // as well, within the span the rest of the dump covers (not the empty memory before it).
  const auto [least, most] = std::minmax_element(codes.begin() + kLeadChecked, codes.end());
  for (size_t k = 0; k < kLeadChecked; ++k) {
    EXPECT_GE(codes[k], *least) << "point " << k;
    EXPECT_LE(codes[k], *most) << "point " << k;
  }
  const size_t stretch = kDumpPoints / kStretches;
  for (size_t k = 0; k < kStretches; ++k) {
    const auto first = codes.begin() + static_cast<std::ptrdiff_t>(k * stretch);
    const auto [lo, hi] = std::minmax_element(first, first + static_cast<std::ptrdiff_t>(stretch));
    EXPECT_GE(*hi - *lo, kLeastSignalSpread) << "points " << k * stretch << " on: " << *lo
                                             << " to " << *hi;
  }

  device->Signals().SetSignal(kChannel1, sim::sSignal::Default(kChannel1));
  ASSERT_TRUE(ui::PostMessage(app->GetMainWindow(), WM_CLOSE, 0, 0));
  EXPECT_EQ(app->Run(), 0);
}

}  // namespace quillon_service_sim_test
