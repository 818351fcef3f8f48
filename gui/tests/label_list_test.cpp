// The process-wide label list: families, ages, the 75-label cap, normalising, and its two files
// under C:\scope\config with their fall-backs and bad lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "gui/label_list.h"
#include "testing/temp_root.h"

namespace label_list_test {

// Runs the process-wide label list against its two files in a temporary root. A typed text is cut
// to a valid label and reduced to its family; a label whose family is listed refreshes the listed
// one, and otherwise it is added. Age 0 is the newest label, while the files run from oldest to
// newest, so the last line of a file becomes age 0. Because a loaded list stays in memory, the
// fixture forgets it before and after each test.
constexpr const char* kListHost = "drives/c/scope/config/LabelList.txt";
constexpr const char* kDefaultsHost = "drives/c/scope/config/LabelListDflt.txt";

class LabelList : public vantor::testing::TempRootTest {
 protected:
  void SetUp() override {
    ForgetLabelList();
    // Creates the config folder, so that the list code can write its files there although neither
    // exists yet.
    root.WriteFile("drives/c/scope/config/.keep", "");
  }
  void TearDown() override { ForgetLabelList(); }
  // The listed texts, newest first.
  static std::vector<std::string> ByAge() {
    // The age is used as an index, so the ages have to be 0 to n-1, each once. An age out of range
    // makes at() throw, and a repeated one leaves an empty text that fails the comparison.
    std::vector<std::string> texts(LabelListEntries().size());
    for (const sLabelListEntry& e : LabelListEntries()) texts.at(static_cast<size_t>(e.age)) = e.text;
    return texts;
  }
  // Does no sorting itself: it returns the entries in list order, and the tests expect that order
  // to be by text.
  static std::vector<std::string> Sorted() {
    std::vector<std::string> texts;
    for (const sLabelListEntry& e : LabelListEntries()) texts.push_back(e.text);
    return texts;
  }
  // The lines of a host file (CR LF ends).
  std::vector<std::string> FileLines(const char* host) const {
    const std::string bytes = root.ReadFile(host);
    std::vector<std::string> lines;
    size_t start = 0;
    // Each pass takes the text up to the next CR LF and moves start past it. For "A0\r\nB0\r\n"
    // start goes 0, 4, 8, which is the size; an unfinished last line would leave start short of
    // it.
    for (size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2)
      lines.push_back(bytes.substr(start, end - start));
    EXPECT_EQ(start, bytes.size()) << "every line ends with CR LF";
    return lines;
  }
};

TEST(LabelText, IsCutToSixAndBeforeTheFirstCharacterOutsideTheSet) {
  const struct {
    // Space, comma, slash and underscore belong to the set; the tilde and the carriage return do
    // not. So "~A" gives an empty label, and "WR_\r" loses just its line end.
    const char* typed;
    const char* label;
  } cases[] = {
      {"abcdefgh", "abcdef"}, {"A B,C", "A B,C"}, {"A~", "A"},   {"~A", ""},
      {"", ""},               {"D15", "D15"},     {"R/W_", "R/W_"}, {"WR_\r", "WR_"},
  };
  for (const auto& c : cases) EXPECT_EQ(NormaliseLabel(c.typed), c.label) << c.typed;
}

TEST(LabelText, FamiliesEndBeforeTheFirstDigitAfterTheFirstCharacter) {
  const struct {
    const char* label;
    // A digit in first place does not end the family, so "1MHZ" is a family of its own. In "T0CKI"
    // the digit comes second and leaves "T".
    const char* family;
  } cases[] = {{"D0", "D"}, {"D15", "D"}, {"ADDR0", "ADDR"}, {"1MHZ", "1MHZ"},
               {"0X", "0X"}, {"T0CKI", "T"}, {"CLOCK", "CLOCK"}};
  for (const auto& c : cases) EXPECT_EQ(LabelFamily(c.label), c.family) << c.label;
}

TEST_F(LabelList, ALabelOfAListedFamilyKeepsTheFirstAndMakesItNewest) {
  AddLabel("D0", false, false);
  AddLabel("CLK", false, false);
  AddLabel("D7", false, false);
  // D7 has the family D, which D0 already holds. D0 therefore stays, D7 is not listed, and D0
  // passes CLK to become the newest.
  EXPECT_EQ(Sorted(), (std::vector<std::string>{"CLK", "D0"}));
  EXPECT_EQ(ByAge(), (std::vector<std::string>{"D0", "CLK"}));
}

// A label of its own family for each number: two letters.
std::string Letters(int i) { return {static_cast<char>('A' + i / 26), static_cast<char>('A' + i % 26)}; }

TEST_F(LabelList, TheSeventySixthFamilyReplacesTheOldest) {
  // Fills the list with AA to CW, for i from 0 to 74. The labels hold no digits, so each one is
  // its own family and takes a place.
  for (int i = 0; i < kLabelListCapacity; ++i) AddLabel(Letters(i), false, false);
  ASSERT_EQ(static_cast<int>(LabelListEntries().size()), kLabelListCapacity);
  // AA is the oldest; refreshing it makes AB the oldest.
  AddLabel("AA", false, false);
  AddLabel("NEW", false, false);
  ASSERT_EQ(static_cast<int>(LabelListEntries().size()), kLabelListCapacity);
  const std::vector<std::string> texts = Sorted();
  EXPECT_EQ(ByAge().front(), "NEW");
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "AB"), 0);
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "AA"), 1);
  EXPECT_TRUE(std::is_sorted(texts.begin(), texts.end()));
}

TEST_F(LabelList, EmptyLabelsAreNeverListed) {
  // Both tildes are outside the set, so this text is cut to nothing and treated like the empty one
  // below.
  AddLabel("~~", false, false);
  AddLabel("", false, false);
  EXPECT_TRUE(LabelListEntries().empty());
}

TEST_F(LabelList, WithoutFilesTheBuiltInLabelsAreListedAndBothFilesWritten) {
  ASSERT_TRUE(EnsureLabelsLoaded());
  ASSERT_EQ(static_cast<int>(LabelListEntries().size()), kLabelListCapacity);
  EXPECT_EQ(ByAge().front(), "WR_");
  EXPECT_EQ(ByAge().back(), "0H");
  // The files keep the order of the built-in labels, oldest first. That is why the last of them,
  // WR_, is the newest after loading.
  const std::vector<std::string> list = FileLines(kListHost);
  EXPECT_EQ(list, BuiltInLabels());
  EXPECT_EQ(FileLines(kDefaultsHost), BuiltInLabels());
  EXPECT_TRUE(LabelListLoaded());
}

TEST_F(LabelList, AMissingListFallsBackToTheDefaultsFileAndWritesTheList) {
  root.WriteFile(kDefaultsHost, "CLK\r\nDATA\r\n");
  ASSERT_TRUE(EnsureLabelsLoaded());
  EXPECT_EQ(ByAge(), (std::vector<std::string>{"DATA", "CLK"}));
  // Loading from the defaults also creates the list file, with the same labels in the same order.
  EXPECT_EQ(FileLines(kListHost), (std::vector<std::string>{"CLK", "DATA"}));
}

TEST_F(LabelList, TheListFileIsReadOldestFirstAndLoadedOnce) {
  root.WriteFile(kListHost, "A0\r\nB0\r\nC0\r\n");
  ASSERT_TRUE(EnsureLabelsLoaded());
  EXPECT_EQ(ByAge(), (std::vector<std::string>{"C0", "B0", "A0"}));
  // A change to the file after loading is not seen: the second call succeeds without reading it,
  // and the old labels stay.
  root.WriteFile(kListHost, "ZZ\r\n");
  EXPECT_TRUE(EnsureLabelsLoaded());
  EXPECT_EQ(Sorted(), (std::vector<std::string>{"A0", "B0", "C0"}));
}

TEST_F(LabelList, BadLinesAreSkippedAndLongLinesCutWhole) {
  // Mixes empty lines, a line with no valid character, a line of 301 characters and 100 further
  // families; the last line has no CR LF. The Y at the end of the long line would show up as a
  // label if its rest were read as a new line.
  std::string file = "\r\n~~~\r\nCLK\r\n" + std::string(300, 'X') + "Y\r\n\r\nDATA";
  for (int i = 0; i < 100; ++i) file += "\r\nN" + Letters(i);
  root.WriteFile(kListHost, file);
  ASSERT_TRUE(EnsureLabelsLoaded());
  const std::vector<std::string> texts = Sorted();
  ASSERT_EQ(static_cast<int>(texts.size()), kLabelListCapacity);
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "XXXXXX"), 1) << "a long line is one label";
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "Y"), 0);
  EXPECT_EQ(std::count(texts.begin(), texts.end(), ""), 0);
  // CLK, XXXXXX, DATA and the first 72 lettered lines.
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "N" + Letters(71)), 1);
  // While loading, lines beyond the capacity are dropped and the earlier ones stay. AddLabel does
  // the opposite and gives up the oldest label for a new one.
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "N" + Letters(72)), 0);
  EXPECT_EQ(ByAge().back(), "CLK");
}

TEST_F(LabelList, ASavedChoiceEndsTheFile) {
  root.WriteFile(kListHost, "A0\r\nB0\r\nC0\r\n");
  ASSERT_TRUE(EnsureLabelsLoaded());
  // Touching changes the age in memory; the file follows with the separate write below.
  ASSERT_TRUE(TouchLabel("A0"));
  ASSERT_TRUE(WriteLabelFile(kLabelListFile));
  EXPECT_EQ(FileLines(kListHost), (std::vector<std::string>{"B0", "C0", "A0"}));
  // A7 shares its family with A0, which would be enough for AddLabel but is not for TouchLabel.
  EXPECT_FALSE(TouchLabel("A7")) << "only an exact text is chosen";
}

TEST_F(LabelList, AFailedWriteKeepsTheListAndSaysSo) {
  root.WriteFile(kListHost, "A0\r\n");
  ASSERT_TRUE(EnsureLabelsLoaded());
  // The folder gone and a plain file in its place: nothing can be written there.
  std::filesystem::remove_all(root.Host("drives/c/scope/config"));
  root.WriteFile("drives/c/scope/config", "not a folder");
  // The result reports the failed save, not a refused label: CLK is listed all the same and is the
  // newest.
  EXPECT_FALSE(AddLabel("CLK", true, false));
  EXPECT_FALSE(WriteLabelFile(kLabelListFile));
  EXPECT_EQ(Sorted(), (std::vector<std::string>{"A0", "CLK"}));
  EXPECT_EQ(ByAge(), (std::vector<std::string>{"CLK", "A0"}));
}

TEST_F(LabelList, ResettingToDefaultsUsesTheDefaultsFile) {
  root.WriteFile(kListHost, "A0\r\n");
  root.WriteFile(kDefaultsHost, "RX\r\nTX\r\n");
  ASSERT_TRUE(EnsureLabelsLoaded());
  // The reset replaces the loaded list, so A0 is gone, and it writes the list file anew from the
  // defaults.
  ASSERT_TRUE(LoadLabelDefaults(true));
  EXPECT_EQ(ByAge(), (std::vector<std::string>{"TX", "RX"}));
  EXPECT_EQ(FileLines(kListHost), (std::vector<std::string>{"RX", "TX"}));
}

}  // namespace label_list_test
