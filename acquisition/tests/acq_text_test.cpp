/*
 * Checks the summary text made from the acquisition controls, using a table of names and values in
 * place of the settings. The fixture installs that table before a test and removes it afterwards;
 * a test alters or erases an entry, or changes the source count, and formats the header to see
 * which parts of the text come and go. Text is built by passing an output pointer along, each step
 * of the table's formatting writing where the previous one ended.
 */
#include "acquisition/acq_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "core/source_names.h"

namespace acq_text_test {

// Acquisition controls by id: a name and a value (the text of a value is its number).
class Controls : public cAcqTextNeighbours {
 public:
  std::map<int32_t, std::pair<std::string, int32_t>> controls;
  int32_t sources = 1;
  bool ControlExists(int32_t group, int32_t id) override {
    return group == 2 && controls.count(id) != 0;
  }
  int32_t ControlValue(int32_t, int32_t id) override {
    return controls.count(id) ? controls[id].second : 0;
  }
  // Writes no terminating zero and returns the place after the text; Header therefore starts from
  // a zero-filled buffer.
  char* FormatControlValue(int32_t, int32_t id, char* out) override {
    const std::string v = std::to_string(ControlValue(2, id));
    std::memcpy(out, v.data(), v.size());
    return out + v.size();
  }
  char* FormatControlText(int32_t group, int32_t id, char* out) override {
    const std::string name = controls.count(id) ? controls[id].first : "?";
    std::memcpy(out, name.data(), name.size());
    out += name.size();
    *out++ = ' ';
    return FormatControlValue(group, id, out);
  }
  const char* TitleText(int32_t index) override { return index == 67 ? "acquisition" : ""; }
  int32_t AcqSourceCount() override { return sources; }
};

struct AcqText : ::testing::Test {
  void SetUp() override {
    auto c = std::make_unique<Controls>();
    controls = c.get();
    controls->controls = {{4, {"Mode", 1}}, {6, {"Proc", 0}}, {3, {"Rate", 7}},
                          {2, {"Points", 1000}}, {5, {"Avg", 0}}, {8, {"Count", 16}},
                          {19, {"A", 1}}, {20, {"B", 2}}, {1, {"C", 3}}, {0, {"D", 4}},
                          {13, {"E", 5}}};
    InstallAcqTextNeighbours(std::move(c));
  }
  void TearDown() override { InstallAcqTextNeighbours(nullptr); }
  std::string Header() {
    char buffer[512] = {};
    FormatAcqHeader(AcqHeaderRecord(), buffer);
    return buffer;
  }
  Controls* controls = nullptr;
};

TEST_F(AcqText, ASingleSourceGetsNoProcessingSuffix) {
  const std::string one = Header();
  // Searching backwards from position 0 makes this a prefix test. The lower-case title of index 67
  // comes out with a capital, followed by &.
  EXPECT_EQ(one.rfind("Acquisition&Mode 1", 0), 0u) << one;
  EXPECT_EQ(one.find(" Normal"), std::string::npos) << one;
  controls->sources = 2;
  EXPECT_NE(Header().find("Mode 1 Normal"), std::string::npos);
  controls->controls[6].second = 2;
  EXPECT_NE(Header().find(" Hi resolution"), std::string::npos);
}

TEST_F(AcqText, AveragingCountIsLeftOutWhileAveragingIsOff) {
  controls->controls[4].second = 0;
  std::string text = Header();
  EXPECT_NE(text.find("1000 pts"), std::string::npos) << text;
  EXPECT_NE(text.find("\nRate 7"), std::string::npos) << text;
  EXPECT_EQ(text.find("Count"), std::string::npos) << text;
  // Control 5 switches the count: with 0 the 16 in control 8 stays out, with 4 it appears.
  controls->controls[5].second = 4;
  text = Header();
  EXPECT_NE(text.find("Count 16"), std::string::npos) << text;
  EXPECT_EQ(text.back(), '\n');
}

TEST_F(AcqText, WithoutItsFirstControlAFormatterWritesNothing) {
  controls->controls.erase(4);
  char buffer[16] = {'x', 0};
  // The returned pointer has not moved and the x survives, so not even a terminator was written
  // there.
  EXPECT_EQ(FormatAcqHeader(AcqHeaderRecord(), buffer), buffer);
  EXPECT_EQ(buffer[0], 'x');
}

TEST_F(AcqText, TheHeaderIsInstalledInSummarySlotOne) {
  InstallAcqText();
  EXPECT_EQ(GetRecordTable(1), AcqHeaderRecord());
  InstallRecordTable(1, nullptr);
}

}  // namespace acq_text_test
