// The user's symbol-name files under C:\scope\config.
#include <gtest/gtest.h>

#include <string>

#include "analysis/serial/decode_standards.h"
#include "analysis/serial/serial_analysis_params.h"
#include "analysis/serial/symbol_table_8b10b.h"
#include "testing/temp_root.h"

namespace symbol_names_test {

constexpr uint16_t kK28_5 = 0b0011111010;
constexpr uint16_t kD21_5 = 0b1010101010;
constexpr uint16_t kD1_0 = 0b0111010100;

class SymbolNamesTest : public vantor::testing::TempRootTest {
 protected:
  void SetUp() override {
    g_8b10bTable.BuildDataCodes();
    InstallDecodeStandard(kStandardPciExpress);
  }
  void TearDown() override { SerialAnalysisParams() = sSerialAnalysisParams(); }
  void Write(const char* file, const std::string& text) {
    root.WriteFile(std::string("drives/c/scope/config/") + file, text);
  }
  static std::string Text(uint16_t code, int32_t format) {
    SerialAnalysisParams().symbolFormat = format;
    std::string text;
    g_8b10bTable.DecodeSymbol(code, false, &text, nullptr, nullptr);
    return text;
  }
};

TEST_F(SymbolNamesTest, TheExampleFile) {
  Write("PCIEDecode.txt", "# names, for the lab\nD21.5, D215\nK28.5 , COMMAND\n");
  EXPECT_TRUE(g_8b10bTable.LoadSymbolNames("PCIEDecode.txt"));
  EXPECT_EQ(Text(kD21_5, kSymbolFormatLabel), "D215");
  EXPECT_EQ(Text(kK28_5, kSymbolFormatLabel), "COMMA");
  // A data symbol's name shows in the label format only.
  EXPECT_EQ(Text(kD21_5, kSymbolFormatHex), "B5");
  EXPECT_EQ(Text(kD21_5, kSymbolFormatDecimal), "181");
  EXPECT_EQ(Text(kD21_5, kSymbolFormatName), "D21.5");
  EXPECT_EQ(Text(kK28_5, kSymbolFormatHex), "COMMA");
  // Everything else keeps its standard name.
  EXPECT_EQ(Text(0b0011110100, kSymbolFormatLabel), "SKP");
  EXPECT_EQ(Text(kD1_0, kSymbolFormatLabel), "1");
}

TEST_F(SymbolNamesTest, LinesThatNameNothingOrNoName) {
  struct Case {
    std::string file;
    std::string k28_5;  // its label afterwards
    bool clean;
  } cases[] = {
      {"K28.5\n", "", true},  // no comma: an empty name
      {"K28.5,\n", "", true},
      {"  # K28.5, X\n", "COM", true},        // a comment, even with a comma
      {"k28.5, X\n", "COM", false},           // names are matched case-sensitively
      {", X\n\n   \n", "COM", true},          // no symbol: ignored
      {"K28.5, AB CDEF\r\n", "AB CD", true},  // cut to five characters
      {"\tK28.5\t,\tZ\t\n", "Z", true},
      {"K28.5, A\nK28.5, B", "B", true},  // the last line wins, without a line end too
      {std::string("K28.5, A\0B\n", 11), "A", true},
  };
  for (const Case& c : cases) {
    Write("PCIEDecode.txt", c.file);
    std::vector<std::string> problems;
    EXPECT_EQ(g_8b10bTable.LoadSymbolNames("PCIEDecode.txt", &problems), c.clean) << c.file;
    EXPECT_EQ(problems.empty(), c.clean) << c.file;
    EXPECT_EQ(Text(kK28_5, kSymbolFormatLabel), c.k28_5) << c.file;
  }
  // An empty name shows as empty text in every format but the symbol name.
  Write("PCIEDecode.txt", "K28.5\n");
  g_8b10bTable.LoadSymbolNames("PCIEDecode.txt");
  for (int32_t format : {kSymbolFormatHex, kSymbolFormatLabel, kSymbolFormatDecimal})
    EXPECT_EQ(Text(kK28_5, format), "") << format;
  EXPECT_EQ(Text(kK28_5, kSymbolFormatName), "K28.5");
}

TEST_F(SymbolNamesTest, LongLinesAreReadInPiecesOf254) {
  // 254 blanks make a piece of their own; the rest of the line is a line of its own.
  Write("PCIEDecode.txt", std::string(254, ' ') + "D1.0, LONG\n" + std::string(400, 'x') + "\n");
  std::vector<std::string> problems;
  EXPECT_FALSE(g_8b10bTable.LoadSymbolNames("PCIEDecode.txt", &problems));
  EXPECT_EQ(Text(kD1_0, kSymbolFormatLabel), "LONG");
  ASSERT_FALSE(problems.empty());
  EXPECT_NE(problems[0].find("line 2"), std::string::npos) << problems[0];
}

TEST_F(SymbolNamesTest, SwitchingStandardsRestoresTheirNamesAndReappliesTheirFiles) {
  Write("PCIEDecode.txt", "K28.5, PCOM\nD21.5, P215\n");
  Write("SATADecode.txt", "K28.5, SCOM\n");
  InstallDecodeStandard(kStandardPciExpress);
  EXPECT_EQ(Text(kK28_5, kSymbolFormatLabel), "PCOM");
  EXPECT_EQ(Text(kD21_5, kSymbolFormatLabel), "P215");
  InstallDecodeStandard(kStandardSata);
  EXPECT_EQ(Text(kK28_5, kSymbolFormatLabel), "SCOM");
  EXPECT_EQ(Text(kD21_5, kSymbolFormatLabel), "B5");
  InstallDecodeStandard(kStandardSas);  // no file: the standard's names
  EXPECT_EQ(Text(kK28_5, kSymbolFormatLabel), "ALIGN");
  InstallDecodeStandard(kStandardPciExpress);
  EXPECT_EQ(Text(kK28_5, kSymbolFormatLabel), "PCOM");
  EXPECT_EQ(Text(kD21_5, kSymbolFormatLabel), "P215");
}

TEST_F(SymbolNamesTest, AMissingOrUnreadableFileLeavesTheStandardNames) {
  Write("PCIEDecode.txt", "K28.5, PCOM\n");
  InstallDecodeStandard(kStandardPciExpress);
  std::vector<std::string> problems;
  EXPECT_TRUE(g_8b10bTable.LoadSymbolNames("NoSuchFile.txt", &problems));
  EXPECT_TRUE(problems.empty());
  EXPECT_EQ(Text(kK28_5, kSymbolFormatLabel), "COM");
  // A folder where the file should be: an error to show, and the standard names.
  root.WriteFile("drives/c/scope/config/Folder.txt/inside", "");
  EXPECT_FALSE(g_8b10bTable.LoadSymbolNames("Folder.txt", &problems));
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_NE(problems[0].find("Folder.txt"), std::string::npos);
  EXPECT_EQ(Text(kK28_5, kSymbolFormatLabel), "COM");
}

TEST_F(SymbolNamesTest, TheStandardsFiles) {
  const char* expected[] = {"PCIEDecode.txt", "InfinibandDecode.txt", "SATADecode.txt",
                            "SASDecode.txt",  "FCDecode.txt",         "UserDefDecode.txt"};
  for (int32_t s = 0; s < 6; ++s) EXPECT_STREQ(SymbolNameFileOf(s), expected[s]);
  EXPECT_STREQ(SymbolNameFileOf(-1), "UserDefDecode.txt");
  EXPECT_STREQ(SymbolNameFileOf(6), "UserDefDecode.txt");
}

}  // namespace symbol_names_test
