// The 8b10b table: its data codes against an encoder written from the published code tables,
// control symbols per standard, the display texts of received groups, and its look-ups.
#include "analysis/serial/symbol_table_8b10b.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "analysis/serial/decode_standards.h"
#include "analysis/serial/serial_analysis_params.h"
#include "testing/temp_root.h"

namespace symbol_table_8b10b_test {

// The 5b/6b and 3b/4b tables as published: the code sent at negative running disparity, then at
// positive.
struct sSub {
  // Both strings read left to right in sending order, so the leftmost digit ends up as the highest
  // bit of the assembled code.
  const char* minus;
  const char* plus;
};
// Indexed by x, the low five bits of the byte. Entry 7 is balanced and still has two forms, so
// equal counts of ones and zeros do not imply a single code.
const sSub k6b[32] = {
    {"100111", "011000"}, {"011101", "100010"}, {"101101", "010010"}, {"110001", "110001"},
    {"110101", "001010"}, {"101001", "101001"}, {"011001", "011001"}, {"111000", "000111"},
    {"111001", "000110"}, {"100101", "100101"}, {"010101", "010101"}, {"110100", "110100"},
    {"001101", "001101"}, {"101100", "101100"}, {"011100", "011100"}, {"010111", "101000"},
    {"011011", "100100"}, {"100011", "100011"}, {"010011", "010011"}, {"110010", "110010"},
    {"001011", "001011"}, {"101010", "101010"}, {"011010", "011010"}, {"111010", "000101"},
    {"110011", "001100"}, {"100110", "100110"}, {"010110", "010110"}, {"110110", "001001"},
    {"001110", "001110"}, {"101110", "010001"}, {"011110", "100001"}, {"101011", "010100"}};
const sSub kK28_6b = {"001111", "110000"};
const sSub k4bData[8] = {{"1011", "0100"}, {"1001", "1001"}, {"0101", "0101"}, {"1100", "0011"},
                         {"1101", "0010"}, {"1010", "1010"}, {"0110", "0110"}, {"1110", "0001"}};
const sSub k4bDataA7 = {"0111", "1000"};
// The balanced entries 1, 2, 5 and 6 also differ by disparity here, unlike in the data table. That
// makes the two codes of K28.5 exact complements: 0011111010 and 1100000101.
const sSub k4bControl[8] = {{"1011", "0100"}, {"0110", "1001"}, {"1010", "0101"}, {"1100", "0011"},
                            {"1101", "0010"}, {"0101", "1010"}, {"1001", "0110"}, {"0111", "1000"}};

// Ones minus zeros. For the sub-blocks above this gives 0, +2 or -2.
int Disparity(const std::string& s) {
  int d = 0;
  for (char c : s) d += c == '1' ? 1 : -1;
  return d;
}

// Encodes one symbol at running disparity `rd` (-1 or +1): its code and the disparity after it.
std::pair<uint16_t, int> Encode(int x, int y, bool control, int rd) {
  // Of the control symbols only K28 has a six-bit block of its own; K23, K27, K29 and K30 borrow
  // the data block of the same x.
  const sSub& six = control && x == 28 ? kK28_6b : k6b[x];
  std::string code = rd < 0 ? six.minus : six.plus;
  // An unbalanced block flips the running disparity, and this must happen before the four-bit
  // block is chosen, because that choice depends on the disparity after the first six bits. K28.5
  // from -1 sends 001111, moves to +1 and so takes 1010.
  if (Disparity(code) != 0) rd = -rd;
  // The alternate form of y = 7 avoids five equal bits across the join. D17.7 at -1 would be
  // 100011 then 1110, a run of five ones; with 0111 it becomes 1000110111.
  const bool a7 =
      !control && y == 7 &&
      ((rd < 0 && (x == 17 || x == 18 || x == 20)) || (rd > 0 && (x == 11 || x == 13 || x == 14)));
  const sSub& four = control ? k4bControl[y] : a7 ? k4bDataA7 : k4bData[y];
  const std::string tail = rd < 0 ? four.minus : four.plus;
  if (Disparity(tail) != 0) rd = -rd;
  code += tail;
  return {static_cast<uint16_t>(std::stoul(code, nullptr, 2)), rd};
}

class SymbolTableTest : public vantor::testing::TempRootTest {
 protected:
  // The table is global and keeps the standard the previous test installed, so each test starts by
  // installing PCI Express again. The name format makes texts such as D21.5 independent of the
  // standard's own labels.
  void SetUp() override {
    g_8b10bTable.BuildDataCodes();
    InstallDecodeStandard(kStandardPciExpress);
    SerialAnalysisParams().symbolFormat = kSymbolFormatName;
  }
  void TearDown() override { SerialAnalysisParams() = sSerialAnalysisParams(); }
  struct sTexts {
    std::string text, shortText, kind;
  };
  // The text also depends on the global symbol format and the installed standard, so both must be
  // set before calling. With mark set, the disparity sign is added to the long text only.
  static sTexts Decode(uint16_t code, bool mark = true) {
    sTexts t;
    g_8b10bTable.DecodeSymbol(code, mark, &t.text, &t.shortText, &t.kind);
    return t;
  }
};

// Needs a standard with all twelve control symbols, which the fixture's PCI Express provides;
// under SATA most K codes would decode as invalid.
TEST_F(SymbolTableTest, EverySymbolSentFromEitherDisparityDecodesBack) {
  struct sSymbol {
    int x, y;
    bool control;
  };
  std::vector<sSymbol> symbols;
  // The byte splits into x, its low five bits, and y, its high three: 181 gives 181 % 32 = 21 and
  // 181 / 32 = 5, hence D21.5.
  for (int v = 0; v < 256; ++v) symbols.push_back({v % 32, v / 32, false});
  for (int y = 0; y < 8; ++y) symbols.push_back({28, y, true});
  for (int x : {23, 27, 29, 30}) symbols.push_back({x, 7, true});
  ASSERT_EQ(symbols.size(), 268u);
  for (const sSymbol& s : symbols) {
    const uint16_t minus = Encode(s.x, s.y, s.control, -1).first;
    const uint16_t plus = Encode(s.x, s.y, s.control, +1).first;
    const std::string name =
        std::string(s.control ? "K" : "D") + std::to_string(s.x) + "." + std::to_string(s.y);
    // The top bit separates a control symbol from the data byte of equal value: K28.5 is 28 + 32 *
    // 5 = 188, stored as 0x80BC, while D28.5 is 0x00BC.
    const uint16_t value = static_cast<uint16_t>(s.x + 32 * s.y) | (s.control ? 0x8000 : 0);
    for (const auto& [code, mark] : {std::pair{minus, "-"}, std::pair{plus, "+"}}) {
      const sTexts t = Decode(code);
      // The sign tells the disparity the symbol was sent from. A symbol with one code for both,
      // such as D21.5, gives no such evidence and gets no sign.
      const std::string expected = minus == plus ? name : name + mark;
      EXPECT_EQ(t.text, expected) << name << " " << code;
      EXPECT_EQ(t.shortText, name);
      EXPECT_EQ(t.kind, s.control ? "K" : "D");
      EXPECT_EQ(g_8b10bTable.GetEntryValue(code), value) << name;
      EXPECT_TRUE(g_8b10bTable.IsValidCode(code));
    }
  }
}

// Of the 256 bytes, 72 have a single code: 18 values of x times 4 of y whose blocks are the same
// at either disparity. The other 184 have two, so 184 * 2 + 72 = 440. A code shared by two symbols
// would lower the count, and a zero alternate code would raise it.
TEST_F(SymbolTableTest, TheDataSymbolsFill440DistinctCodes) {
  std::set<uint16_t> codes;
  for (int n = 1; n <= 256; ++n) {
    const s8b10bEntry e = g_8b10bTable.GetEntry(n);
    codes.insert(e.code);
    codes.insert(e.alternateCode);
  }
  EXPECT_EQ(codes.size(), 440u);
  EXPECT_FALSE(g_8b10bTable.BuildDataCodes());  // built once
  EXPECT_EQ(g_8b10bTable.EntryCount(), 1 + 256 + 12);
}

// In the hex, label and decimal formats a control symbol shows its label, while a data symbol
// shows its value. An unknown format empties the texts but leaves the kind.
TEST_F(SymbolTableTest, DisplayTexts) {
  struct Case {
    int32_t standard;
    int32_t format;
    uint16_t code;
    bool mark;
    const char* text;
    const char* shortText;
    // "K" for control, "D" for data, "I" for a code that no installed symbol uses. The same code
    // can change kind with the standard: K28.6 is ERROR under SAS and invalid under SATA.
    const char* kind;
  } cases[] = {
      {kStandardPciExpress, kSymbolFormatName, 0b0011111010, true, "K28.5-", "K28.5", "K"},
      {kStandardPciExpress, kSymbolFormatName, 0b1100000101, true, "K28.5+", "K28.5", "K"},
      {kStandardPciExpress, kSymbolFormatName, 0b1100000101, false, "K28.5", "K28.5", "K"},
      {kStandardPciExpress, kSymbolFormatName, 0b1010101010, true, "D21.5", "D21.5", "D"},
      {kStandardPciExpress, kSymbolFormatName, 0b0000000000, true, "Invalid", "Inv", "I"},
      {kStandardPciExpress, kSymbolFormatName, 0b1111111111, false, "Invalid", "Inv", "I"},
      // Codes above 10 bits are masked.
      {kStandardPciExpress, kSymbolFormatName, 0xFC00 | 0b0011111010, true, "K28.5-", "K28.5", "K"},
      {kStandardPciExpress, kSymbolFormatHex, 0b0011111010, false, "COM", "COM", "K"},
      {kStandardPciExpress, kSymbolFormatHex, 0b1010101010, false, "B5", "B5", "D"},
      {kStandardPciExpress, kSymbolFormatLabel, 0b1010101010, false, "B5", "B5", "D"},
      {kStandardPciExpress, kSymbolFormatDecimal, 0b1010101010, false, "181", "181", "D"},
      {kStandardPciExpress, kSymbolFormatDecimal, 0b0011110100, true, "SKP-", "SKP", "K"},
      {kStandardPciExpress, 9, 0b1010101010, false, "", "", "D"},
      {kStandardInfiniBand, kSymbolFormatLabel, 0b0011110110, false, "VEND", "VEND", "K"},
      {kStandardSas, kSymbolFormatLabel, 0b0011110110, false, "ERROR", "ERROR", "K"},
      {kStandardSata, kSymbolFormatLabel, 0b0011110110, false, "Invalid", "Inv", "I"},
      {kStandardFibreChannel, kSymbolFormatName, 0b0011111001, true, "Invalid", "Inv", "I"},
      {kStandardFibreChannel, kSymbolFormatLabel, 0b0011111010, true, "ALIGN-", "ALIGN", "K"},
      {kStandardUserDefined, kSymbolFormatLabel, 0b1110101000, false, "K23.7", "K23.7", "K"},
  };
  for (const Case& c : cases) {
    InstallDecodeStandard(c.standard);
    SerialAnalysisParams().symbolFormat = c.format;
    const sTexts t = Decode(c.code, c.mark);
    EXPECT_EQ(t.text, c.text) << c.standard << " " << c.format << " " << c.code;
    EXPECT_EQ(t.shortText, c.shortText) << c.code;
    EXPECT_EQ(t.kind, c.kind) << c.code;
  }
  // Either output may be left out.
  std::string text;
  g_8b10bTable.DecodeSymbol(0b0011111010, true, &text, nullptr, nullptr);
  EXPECT_FALSE(text.empty());
}

TEST_F(SymbolTableTest, ControlSymbolsPerStandard) {
  struct Case {
    int32_t standard;
    int32_t count;
    const char* names;  // in the standard's order
  } cases[] = {
      {kStandardPciExpress, 12, "SKP FTS SDP IDL K28.4 COM K28.6 K28.7 PAD STP END EDB"},
      {kStandardInfiniBand, 12, "SKP K28.1 SLP K28.3 K28.4 COM VEND K28.7 PAD SDP EGP EBP"},
      {kStandardSata, 2, "K28.3 ALIGN"},
      {kStandardSas, 3, "K28.3 ALIGN ERROR"},
      {kStandardFibreChannel, 1, "ALIGN"},
      {kStandardUserDefined, 12,
       "K28.0 K28.1 K28.2 K28.3 K28.4 K28.5 K28.6 K28.7 K23.7 K27.7 K29.7 K30.7"},
      {42, 12, "K28.0 K28.1 K28.2 K28.3 K28.4 K28.5 K28.6 K28.7 K23.7 K27.7 K29.7 K30.7"},
  };
  SerialAnalysisParams().symbolFormat = kSymbolFormatLabel;
  for (const Case& c : cases) {
    // Returns the number of control symbols installed. An unknown standard, 42 here, gets the same
    // set as the user-defined one.
    EXPECT_EQ(InstallDecodeStandard(c.standard), c.count);
    std::string names;
    for (int32_t n = 0; n < g_8b10bTable.ControlCodeCount(); ++n)
      names += (n ? " " : "") + g_8b10bTable.GetControlCodeName(n);
    EXPECT_EQ(names, c.names) << c.standard;
    // Installing replaces the previous control symbols instead of adding to them: SATA after
    // InfiniBand leaves 257 + 2 = 259 entries.
    EXPECT_EQ(g_8b10bTable.EntryCount(), 257 + c.count);
  }
}

TEST_F(SymbolTableTest, CommasAndLookUps) {
  for (uint16_t code : {0b0011111001, 0b0011111010, 0b0011111000}) {
    EXPECT_TRUE(g_8b10bTable.IsCommaCode(code)) << code;
    // The form sent from positive disparity is the complement. The mask is needed because ~ works
    // on a full int and would set bits above the ten of a code.
    EXPECT_TRUE(g_8b10bTable.IsCommaCode(~code & 0x3FF)) << code;
  }
  EXPECT_FALSE(g_8b10bTable.IsCommaCode(0b0011110100));  // K28.0
  EXPECT_FALSE(g_8b10bTable.IsCommaCode(0b1010101010));
  EXPECT_FALSE(g_8b10bTable.IsValidCode(0));

  // K28.5 is control symbol 5 of PCI Express.
  struct Case {
    int32_t format;
    int32_t n;
    const char* name;
    uint16_t value;
  } cases[] = {
      {kSymbolFormatHex, 5, "BC", 188},
      {kSymbolFormatName, 5, "K28.5", 188},
      {kSymbolFormatLabel, 5, "COM", 188},
      {kSymbolFormatDecimal, 5, "188", 188},
      {7, 5, "", 188},
      {kSymbolFormatName, 12, "", 0},
      {kSymbolFormatName, 256 + 5, "K28.5", 188},  // taken modulo 256
      {kSymbolFormatName, -1, "", 0},
  };
  for (const Case& c : cases) {
    SerialAnalysisParams().symbolFormat = c.format;
    // Unlike the decoded text, this name follows the hex and decimal formats for control symbols
    // too: BC, not COM. The value never depends on the format and comes without the control bit.
    EXPECT_EQ(g_8b10bTable.GetControlCodeName(c.n), c.name) << c.format << " " << c.n;
    EXPECT_EQ(g_8b10bTable.GetControlCodeValue(c.n), c.value) << c.n;
  }

  // The flag chooses between control and data symbols of the same value. 189 would be K29.5, which
  // is no control symbol, and values outside a byte find nothing.
  EXPECT_EQ(g_8b10bTable.LookupByValue(188, true).name, "K28.5");
  EXPECT_EQ(g_8b10bTable.LookupByValue(188, false).name, "D28.5");
  EXPECT_EQ(g_8b10bTable.LookupByValue(189, true).name, "Invalid");
  EXPECT_EQ(g_8b10bTable.LookupByValue(300, false).name, "Invalid");
  EXPECT_EQ(g_8b10bTable.LookupByValue(-1, false).name, "Invalid");
  // An index out of range yields a blank entry with an empty name, not the one named Invalid that
  // a failed look-up returns.
  EXPECT_EQ(g_8b10bTable.GetEntry(100000).name, "");
  EXPECT_EQ(g_8b10bTable.GetEntry(-1).code, 0);
  // Validity and comma detection follow the installed symbols: K28.1 was a comma under PCI Express
  // above, but Fibre Channel installs only K28.5.
  InstallDecodeStandard(kStandardFibreChannel);
  EXPECT_FALSE(g_8b10bTable.IsValidCode(0b0011111001));  // K28.1 is gone with its index
  EXPECT_FALSE(g_8b10bTable.IsCommaCode(0b0011111001));
}

}  // namespace symbol_table_8b10b_test
