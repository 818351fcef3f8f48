// The ordered-set table against the primitives as the SATA, SAS and Fibre Channel standards
// publish them, and the match of received symbol words against it.
#include "analysis/serial/ordered_sets.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "analysis/serial/decode_standards.h"
#include "analysis/serial/serial_analysis_params.h"
#include "analysis/serial/symbol_table_8b10b.h"
#include "measure/serial_results.h"
#include "testing/temp_root.h"

namespace ordered_sets_test {

// A published primitive: its name, its four symbols in Kx.y / Dx.y notation ("*" any), and the
// second symbol's other running-disparity form where the standard gives one.
struct sPublished {
  const char* name;
  // A "*" stands for a position that the table must hold as kOrderedSetAny.
  const char* symbols[4];
  // When this is set, the table must hold two rows of the same name and id, the second row with
  // this symbol in second place. Null means exactly one row.
  const char* secondAlternative = nullptr;
};

// SATA primitives (K28.3 or K28.5 first).
const sPublished kSata[] = {
    {"ALIGN", {"K28.5", "D10.2", "D10.2", "D27.3"}},
    {"CONT", {"K28.3", "D10.5", "D25.4", "D25.4"}},
    {"DMAT", {"K28.3", "D21.5", "D22.1", "D22.1"}},
    {"EOF", {"K28.3", "D21.5", "D21.6", "D21.6"}},
    {"HOLD", {"K28.3", "D10.5", "D21.6", "D21.6"}},
    {"HOLDA", {"K28.3", "D10.5", "D21.4", "D21.4"}},
    {"PMACK", {"K28.3", "D21.4", "D21.4", "D21.4"}},
    {"PMNAK", {"K28.3", "D21.4", "D21.7", "D21.7"}},
    {"PMREQ_P", {"K28.3", "D21.5", "D23.0", "D23.0"}},
    {"PMREQ_S", {"K28.3", "D21.4", "D21.3", "D21.3"}},
    {"R_ERR", {"K28.3", "D21.5", "D22.2", "D22.2"}},
    {"R_IP", {"K28.3", "D21.5", "D21.2", "D21.2"}},
    {"R_OK", {"K28.3", "D21.5", "D21.1", "D21.1"}},
    {"R_RDY", {"K28.3", "D21.4", "D10.2", "D10.2"}},
    {"SOF", {"K28.3", "D21.5", "D23.1", "D23.1"}},
    {"SYNC", {"K28.3", "D21.4", "D21.5", "D21.5"}},
    {"WTRM", {"K28.3", "D21.5", "D24.2", "D24.2"}},
    {"X_RDY", {"K28.3", "D21.5", "D23.2", "D23.2"}},
};

// SAS adds the ERROR primitive on K28.6.
const sPublished kSasError = {"ERROR", {"K28.6", "D2.0", "D1.4", "D29.7"}};

// Fibre Channel ordered sets (FC-FS), all on K28.5. The end-of-frame delimiters come in both
// running disparities (D21.4 or D21.5, D10.4 or D10.5 second).
const sPublished kFibreChannel[] = {
    {"SOF Connect Class 1", {"K28.5", "D21.5", "D23.0", "D23.0"}},
    {"SOF Initiate Class 1", {"K28.5", "D21.5", "D23.2", "D23.2"}},
    {"SOF Normal Class 1", {"K28.5", "D21.5", "D23.1", "D23.1"}},
    {"SOF Initiate Class 2", {"K28.5", "D21.5", "D21.2", "D21.2"}},
    {"SOF Normal Class 2", {"K28.5", "D21.5", "D21.1", "D21.1"}},
    {"SOF Initiate Class 3", {"K28.5", "D21.5", "D22.2", "D22.2"}},
    {"SOF Normal Class 3", {"K28.5", "D21.5", "D22.1", "D22.1"}},
    {"SOF Activate Class 4", {"K28.5", "D21.5", "D25.0", "D25.0"}},
    {"SOF Initiate Class 4", {"K28.5", "D21.5", "D25.2", "D25.2"}},
    {"SOF Normal Class 4", {"K28.5", "D21.5", "D25.1", "D25.1"}},
    {"SOF Fabric", {"K28.5", "D21.5", "D24.2", "D24.2"}},
    {"EOF Terminate", {"K28.5", "D21.5", "D21.3", "D21.3"}, "D21.4"},
    {"EOF Disconnect Terminate", {"K28.5", "D21.5", "D21.4", "D21.4"}, "D21.4"},
    {"EOF Abort", {"K28.5", "D21.5", "D21.7", "D21.7"}, "D21.4"},
    {"EOF Normal", {"K28.5", "D21.5", "D21.6", "D21.6"}, "D21.4"},
    {"EOF Normal Invalid", {"K28.5", "D10.5", "D21.6", "D21.6"}, "D10.4"},
    {"EOF Disconnect Terminate Invalid", {"K28.5", "D10.5", "D21.4", "D21.4"}, "D10.4"},
    {"EOF Remove Terminate", {"K28.5", "D21.5", "D25.4", "D25.4"}, "D21.4"},
    {"EOF Remove Terminate Invalid", {"K28.5", "D10.5", "D25.4", "D25.4"}, "D10.4"},
    {"Idle", {"K28.5", "D21.4", "D21.5", "D21.5"}},
    {"Receiver Ready", {"K28.5", "D21.4", "D10.2", "D10.2"}},
    {"Virtual Ciruit Ready", {"K28.5", "D21.7", "*", "*"}},
    {"Buffer-Buffer State Change (SOF)", {"K28.5", "D21.4", "D22.4", "D22.4"}},
    {"Buffer-Buffer State Change (R_RDY)", {"K28.5", "D21.4", "D22.6", "D22.6"}},
    {"Clock Synchronization", {"K28.5", "D31.3", "*", "*"}},
    {"Arbitrate", {"K28.5", "D20.4", "*", "*"}},
    {"Close", {"K28.5", "D5.4", "D21.5", "D21.5"}},
    {"Dynamic Half-Duplex", {"K28.5", "D10.4", "D21.5", "D21.5"}},
    {"Mark", {"K28.5", "D31.2", "*", "*"}},
    {"Open Broadcast Replicate", {"K28.5", "D17.4", "D31.7", "D31.7"}},
    {"Open Selective Replicate", {"K28.5", "D17.4", "*", "D31.7"}},
    {"Open Full, Half Duplex", {"K28.5", "D17.4", "*", "*"}},
    {"Not Operational", {"K28.5", "D21.2", "D31.5", "D5.2"}},
    {"Offline", {"K28.5", "D21.1", "D10.4", "D21.2"}},
    {"Link Reset", {"K28.5", "D9.2", "D31.5", "D9.2"}},
    {"Link Reset Response", {"K28.5", "D21.1", "D31.5", "D9.2"}},
    {"Loop Initialization F7,F7", {"K28.5", "D21.0", "D23.7", "D23.7"}},
    {"Loop Initialization F8,F7", {"K28.5", "D21.0", "D24.7", "D23.7"}},
    {"Loop Initialization F7,x", {"K28.5", "D21.0", "D23.7", "*"}},
    {"Loop Initialization F8,x", {"K28.5", "D21.0", "D24.7", "*"}},
    {"Loop Initialization reset all", {"K28.5", "D21.0", "D31.7", "*"}},
    {"Loop Initialization reset", {"K28.5", "D21.0", "*", "*"}},
    {"Loop Port Bypass all", {"K28.5", "D9.0", "D31.7", "*"}},
    {"Loop Port Bypass", {"K28.5", "D9.0", "*", "*"}},
    {"Loop Port Enable all", {"K28.5", "D5.0", "D31.7", "*"}},
    {"Loop Port Enable", {"K28.5", "D5.0", "*", "*"}},
};

// "Kx.y" / "Dx.y": the byte value x + 32 y; false for anything else.
bool ParseSymbol(const char* text, bool* control, int32_t* value) {
  char kind = 0;
  int x = 0, y = 0;
  // All three conversions must succeed. For "*" the first one takes the character and the numbers
  // are missing, so the result is false. "K28.5" gives 28 + 32 * 5 = 188 with control set, "D10.2"
  // gives 74 without it.
  if (std::sscanf(text, "%c%d.%d", &kind, &x, &y) != 3 || (kind != 'K' && kind != 'D'))
    return false;
  *control = kind == 'K';
  *value = x + 32 * y;
  return true;
}

// The received code of a symbol in the RD- column, or the RD+ column.
uint16_t CodeOf(const char* text, bool plus) {
  bool control = false;
  int32_t value = 0;
  // Text that is no symbol becomes the word 0, which the match cases below use as an invalid code.
  if (!ParseSymbol(text, &control, &value)) return 0;
  const s8b10bEntry e = g_8b10bTable.LookupByValue(value, control);
  return plus ? e.alternateCode : e.code;
}

// Four received words of a published primitive, the start and end flagged ("*" sends D0.0).
std::vector<uint16_t> Received(const sPublished& p, bool plus, bool alternative = false) {
  std::vector<uint16_t> words;
  for (int32_t k = 0; k < 4; ++k) {
    // D0.0 is just a filler for an open position, so a set built this way can also fit another row
    // that is open in the same place.
    const char* s = std::string(p.symbols[k]) == "*" ? "D0.0" : p.symbols[k];
    // The caller must make sure that the primitive has a second form, because a null pointer would
    // go straight into the parser.
    if (k == 1 && alternative) s = p.secondAlternative;
    // All four symbols come from the same disparity column. The words are not chained by running
    // disparity as a transmitter would do it.
    words.push_back(CodeOf(s, plus));
  }
  // The flags share the word with the code, so they are added with an or and the code bits stay as
  // they were.
  words[0] |= kSymbolSetStart;
  words[1] |= kSymbolSetInside;
  words[2] |= kSymbolSetInside;
  words[3] |= kSymbolSetEnd;
  return words;
}

class OrderedSetTest : public vantor::testing::TempRootTest {
 protected:
  void SetUp() override {
    // CodeOf and RowSymbolIs read this table, so it is built before a test makes its words.
    g_8b10bTable.BuildDataCodes();
    Use(kStandardSata);
  }
  // Sets the parameter and installs the standard together. Control symbols in the rows are
  // resolved through the installed standard, so a test for another standard has to call this
  // before it checks rows.
  void Use(int32_t standard) {
    SerialAnalysisParams().decodeStandard = standard;
    InstallDecodeStandard(standard);
  }
  // The row is an index into the whole table and not into the range of one standard. A negative
  // row is the answer for no match.
  static std::string NameOf(int32_t row) {
    return row < 0 ? std::string("(none)") : OrderedSetRows()[row].name;
  }
  // Whether a row's symbol is the published symbol under the installed standard.
  static bool RowSymbolIs(uint16_t want, const char* published) {
    // An open position must be open on both sides: a published "*" accepts no concrete symbol in
    // the row.
    if (std::string(published) == "*") return want == kOrderedSetAny;
    bool control = false;
    int32_t value = 0;
    if (!ParseSymbol(published, &control, &value)) return false;
    // Data symbols are stored in a row as their plain byte value, D21.5 as 181.
    if (!control) return want == value;
    // Control symbols are stored as kOrderedSetControlBase plus an index into the installed
    // standard's control codes. The same number can therefore mean another symbol under another
    // standard, and the index must also lie below the count of that list.
    return want >= kOrderedSetControlBase && want < kOrderedSetAny &&
           g_8b10bTable.GetControlCodeValue(want - kOrderedSetControlBase) == value &&
           static_cast<int32_t>(want - kOrderedSetControlBase) < g_8b10bTable.ControlCodeCount();
  }
  // The rows of a standard's range named `name`, each checked against the published symbols (a
  // second row carries the other second symbol).
  void ExpectRowsMatch(int32_t standard, const sPublished& p) {
    std::vector<const sOrderedSet*> rows;
    for (const sOrderedSet& r : OrderedSetRowsOf(standard))
      if (std::string(r.name) == p.name) rows.push_back(&r);
    // Stops this helper when the number of rows is wrong, so the loop below never compares a
    // missing or surplus row.
    ASSERT_EQ(rows.size(), p.secondAlternative ? 2u : 1u) << p.name;
    for (size_t n = 0; n < rows.size(); ++n) {
      for (int32_t k = 0; k < 4; ++k) {
        // The order of the two rows matters: the first must carry the published second symbol, the
        // second row its alternative.
        const char* expected = k == 1 && n == 1 ? p.secondAlternative : p.symbols[k];
        EXPECT_TRUE(RowSymbolIs(rows[n]->symbol[k], expected))
            << p.name << " row " << n << " symbol " << k << " is " << rows[n]->symbol[k]
            << ", published " << expected;
      }
      // Both forms are the same primitive, so they must share one id.
      EXPECT_EQ(rows[n]->id, rows[0]->id) << p.name;
    }
  }
};

TEST_F(OrderedSetTest, TheSataRowsAreThePublishedPrimitives) {
  std::set<std::string> published;
  for (const sPublished& p : kSata) {
    ExpectRowsMatch(kStandardSata, p);
    published.insert(p.name);
  }
  // Every other SATA row is a catch-all for a set that names no primitive.
  for (const sOrderedSet& r : OrderedSetRowsOf(kStandardSata))
    if (!published.count(r.name)) {
      EXPECT_STREQ(r.abbreviation, "Invalid") << r.name;
    }
}

TEST_F(OrderedSetTest, SasAddsTheErrorPrimitiveOnItsThirdControlSymbol) {
  Use(kStandardSas);
  // The SATA primitives are checked again under this standard because their control symbols are
  // now looked up in another installed list.
  for (const sPublished& p : kSata) ExpectRowsMatch(kStandardSas, p);
  ExpectRowsMatch(kStandardSas, kSasError);
  // Fixes the position as well as the name: ERROR is the 21st row of the SAS range, so a row
  // inserted ahead of it shows up here.
  EXPECT_EQ(MatchOrderedSet(kStandardSas, Received(kSasError, false), 0),
            FirstOrderedSetRowOf(kStandardSas) + 20);
  // Asks at the last word with the codes of the other column, so the match has to find its way
  // back to the start of the set.
  EXPECT_EQ(NameOf(MatchOrderedSet(kStandardSas, Received(kSasError, true), 3)), "ERROR");
}

TEST_F(OrderedSetTest, TheFibreChannelRowsAreThePublishedOrderedSets) {
  Use(kStandardFibreChannel);
  for (const sPublished& p : kFibreChannel) ExpectRowsMatch(kStandardFibreChannel, p);
  // One more catch-all row closes the range.
  const auto rows = OrderedSetRowsOf(kStandardFibreChannel);
  // Eight end-of-frame entries have a second form and so a second row. With the 46 published sets
  // and the one catch-all that makes 55 rows.
  EXPECT_EQ(rows.size(), std::size(kFibreChannel) + 8 + 1);
  // The catch-all must be last, since the first row that fits is taken and this one would hide
  // those after it.
  EXPECT_STREQ(rows.back().name, "Invalid Primitive");
}

TEST_F(OrderedSetTest, EveryPublishedSataPrimitiveIsNamedInEitherDisparity) {
  for (const sPublished& p : kSata)
    for (bool plus : {false, true})
      for (int32_t index = 0; index < 4; ++index)
        EXPECT_EQ(NameOf(MatchOrderedSet(kStandardSata, Received(p, plus), index)), p.name)
            << (plus ? "RD+ " : "RD- ") << index;
}

TEST_F(OrderedSetTest, FibreChannelDelimitersAreNamedWithEitherSecondSymbol) {
  Use(kStandardFibreChannel);
  for (const sPublished& p : kFibreChannel) {
    // Sets with an open third or fourth symbol are skipped, because the filler sent there could
    // fit more than one row. The order of such rows is tested with chosen symbols further down.
    if (std::string(p.symbols[2]) == "*" || std::string(p.symbols[3]) == "*") continue;
    EXPECT_EQ(NameOf(MatchOrderedSet(kStandardFibreChannel, Received(p, false), 0)), p.name);
    if (p.secondAlternative) {
      // Combines the other disparity column with the alternative second symbol and asks from
      // inside the set.
      EXPECT_EQ(NameOf(MatchOrderedSet(kStandardFibreChannel, Received(p, true, true), 2)), p.name);
    }
  }
}

TEST_F(OrderedSetTest, MatchCases) {
  const sPublished sync = kSata[15];
  // The entry is picked by position, so this check stops the test if the list above is reordered.
  ASSERT_STREQ(sync.name, "SYNC");
  const std::vector<uint16_t> syncWords = Received(sync, false);
  const uint16_t k283 = CodeOf("K28.3", false), d00 = CodeOf("D0.0", false);
  const uint16_t k280 = CodeOf("K28.0", false);
  struct Case {
    const char* what;
    int32_t standard;
    std::vector<uint16_t> words;
    // The position of the word asked about, which may lie inside the set or outside the list.
    int32_t index;
    const char* expected;
  } cases[] = {
      {"a set after other symbols",
       kStandardSata,
       {d00, d00, syncWords[0], syncWords[1], syncWords[2], syncWords[3]},
       4,
       "SYNC"},
      {"no start flag walks back to the first word",
       kStandardSata,
       {k283, CodeOf("D21.4", false), CodeOf("D21.5", false), CodeOf("D21.5", false)},
       3,
       "SYNC"},
      {"bits between the code and the flags are ignored",
       kStandardSata,
       {static_cast<uint16_t>(syncWords[0] | 0x1C00), syncWords[1], syncWords[2], syncWords[3]},
       0,
       "SYNC"},
      {"a set cut off by the list's end matches nothing",
       kStandardSata,
       {syncWords[0], syncWords[1], syncWords[2]},
       2,
       "(none)"},
      {"a catch-all set needs its four words too",
       kStandardSata,
       {static_cast<uint16_t>(k283 | kSymbolSetStart), 0x3FF},
       1,
       "(none)"},
      {"invalid codes fall to the catch-all",
       kStandardSata,
       {static_cast<uint16_t>(k283 | kSymbolSetStart), 0x3FF, 0x000, 0x3FF},
       3,
       "Invalid K28.3 Primitive"},
      {"an index before the list", kStandardSata, syncWords, -1, "(none)"},
      {"an index past the list", kStandardSata, syncWords, 4, "(none)"},
      {"an empty list", kStandardSata, {}, 0, "(none)"},
      {"a standard without ordered sets",
       kStandardPciExpress,
       {static_cast<uint16_t>(k280 | kSymbolSetStart), CodeOf("D21.5", false),
        CodeOf("D23.0", false), CodeOf("D23.0", false)},
       0,
       "(none)"},
      {"an unknown standard", 17, syncWords, 0, "(none)"},
  };
  // Only the standard passed to the match changes from case to case; the installed one stays SATA.
  // A case that matches nothing is compared with the "(none)" that NameOf gives for a negative
  // row.
  for (const Case& c : cases)
    EXPECT_EQ(NameOf(MatchOrderedSet(c.standard, c.words, c.index)), c.expected) << c.what;
}

TEST_F(OrderedSetTest, FibreChannelTakesTheFirstMatchingRowOfTheOpenSets) {
  Use(kStandardFibreChannel);
  const auto words = [](const char* third, const char* fourth) {
    // The name stays empty because Received uses nothing but the symbols.
    sPublished p = {"", {"K28.5", "D17.4", third, fourth}};
    return Received(p, false);
  };
  // D31.7 twice fits all three D17.4 rows, so the result depends on the narrowest row standing
  // first.
  EXPECT_EQ(NameOf(MatchOrderedSet(kStandardFibreChannel, words("D31.7", "D31.7"), 0)),
            "Open Broadcast Replicate");
  // A third symbol other than D31.7 rules out the broadcast row, and the selective one comes
  // before the fully open one.
  EXPECT_EQ(NameOf(MatchOrderedSet(kStandardFibreChannel, words("D1.0", "D31.7"), 0)),
            "Open Selective Replicate");
  // With neither symbol D31.7, just the row with two open positions is left.
  EXPECT_EQ(NameOf(MatchOrderedSet(kStandardFibreChannel, words("D1.0", "D2.0"), 0)),
            "Open Full, Half Duplex");
  // A K28.5 before data that names nothing: the catch-all.
  EXPECT_EQ(NameOf(MatchOrderedSet(kStandardFibreChannel,
                                   Received({"", {"K28.5", "D0.0", "D0.0", "D0.0"}}, false), 0)),
            "Invalid Primitive");
}

TEST_F(OrderedSetTest, RowsOfOneIdAreNeighboursAndIdsStayInRange) {
  const auto rows = OrderedSetRows();
  std::set<int32_t> seen;
  for (size_t r = 0; r < rows.size(); ++r) {
    // The bounds here and the count of 69 distinct ids at the end together show that every id from
    // 1 to 69 is in use.
    EXPECT_GE(rows[r].id, 1);
    EXPECT_LE(rows[r].id, 69);
    // An id met before must also be that of the row directly above, otherwise its rows are split.
    // On the first row the set is still empty, so r - 1 is not reached there.
    if (seen.count(rows[r].id)) {
      EXPECT_EQ(rows[r - 1].id, rows[r].id) << rows[r].name;
    }
    seen.insert(rows[r].id);
  }
  EXPECT_EQ(seen.size(), 69u);
}

}  // namespace ordered_sets_test
