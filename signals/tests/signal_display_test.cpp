// The displays the signals own: made for the shown categories only, by the factory installed for
// them (the stand-in until one is), and made again when a signal asks for a new one.
#include "signals/signal_display.h"

#include <gtest/gtest.h>

#include <memory>

#include "signals/tests/data_strategy_test_util.h"

namespace signal_display_test {

int g_made = 0;

// A display that knows it came from the installed factory.
class FactoryDisplay : public cSignalDisplay {
 public:
  using cSignalDisplay::cSignalDisplay;
};
class CountingFactory : public cSignalDisplayFactory {
 public:
  std::unique_ptr<cSignalDisplay> Create(cBaseSignal* signal) override {
    ++g_made;
    return std::make_unique<FactoryDisplay>(signal);
  }
};

class SignalDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override { g_made = 0; }
  void TearDown() override { InstallSignalDisplayFactory(nullptr); }
};

TEST_F(SignalDisplayTest, OnlyTheShownCategoriesHaveADisplay) {
  EXPECT_EQ(CreateSignalDisplay(nullptr), nullptr);
  for (int32_t category = kCategoryAnalog; category <= kCategoryDatabase; ++category) {
    datatest::Signal s(0, category);
    std::unique_ptr<cSignalDisplay> d = CreateSignalDisplay(&s);
    ASSERT_NE(d, nullptr) << category;
    EXPECT_EQ(d->Signal(), &s);
  }
  datatest::Signal other(0, kCategoryDatabase + 1);
  EXPECT_EQ(CreateSignalDisplay(&other), nullptr);
  datatest::Signal negative(0, -1);
  EXPECT_EQ(CreateSignalDisplay(&negative), nullptr);
}

TEST_F(SignalDisplayTest, TheInstalledFactoryMakesTheSignalsDisplays) {
  InstallSignalDisplayFactory(std::make_unique<CountingFactory>());
  datatest::Signal s(1, kCategoryAnalog);
  cSignalDisplay* first = s.EnsureDisplay();
  ASSERT_NE(dynamic_cast<FactoryDisplay*>(first), nullptr);
  EXPECT_EQ(first->IteratorCount(), 1);  // a new display gets its iterator
  EXPECT_EQ(s.EnsureDisplay(), first);   // made once
  datatest::Signal other(2, kCategoryDatabase + 1);
  EXPECT_EQ(other.EnsureDisplay(), nullptr);
  EXPECT_EQ(g_made, 1);  // the factory is not asked for a category without a display

  // Null puts the stand-in back: a display made again is the plain one.
  InstallSignalDisplayFactory(nullptr);
  s.RecreateDisplay();
  ASSERT_NE(s.GetDisplay(), nullptr);
  EXPECT_EQ(dynamic_cast<FactoryDisplay*>(s.GetDisplay()), nullptr);
  EXPECT_EQ(s.GetDisplay()->IteratorCount(), 1);
  EXPECT_EQ(g_made, 1);
}

}  // namespace signal_display_test
