// The instrument command set as the parser sees it: every header of the table, written in its
// short and its long form, as command and as query, reaches its function code with the header
// values its keywords carry; and the keyword tables find every keyword they hold.
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "platform/os/config.h"
#include "remote/commands/command_rows.h"
#include "remote/commands/command_stubs.h"
#include "remote/commands/command_tree.h"
#include "remote/commands/tests/header_text.h"
#include "remote/lang/pxl_parser.h"
#include "remote/lang/pxl_scan.h"
#include "remote/lang/pxl_tables.h"
#include "remote/tests/remote_test_support.h"

namespace command_table_test {

struct Seen {
  uint32_t code = 0;
  bool query = false;
  std::vector<int16_t> values;
  int count = 0;
};
Seen g_seen;

bool Observe(const sPxlCommand* cmd) {
  g_seen.code = cmd->fcode->code;
  g_seen.query = cmd->query != 0;
  g_seen.values.assign(cmd->headerValues, cmd->headerValues + cmd->headerCount);
  ++g_seen.count;
  return true;  // parsed is all this test asks; nothing is served
}

using namespace header_text;

// Numbered families: the member written and the value it carries.
struct Family {
  const char* name;
  int number;
  int16_t value;
};
const Family kFamilies[] = {
    {"CHANnel", 2, 1}, {"DIGital", 5, 9}, {"FUNCtion", 3, 6}, {"MEASure", 4, 3}, {"WMEMory", 1, 0},
    {"SOURce", 2, 1},  {"USER", 3, 2},    {"POD", 2, 1},      {"BUS", 1, 0},     {"BIT", 7, 7},
    {"SARrow", 2, 1},  {"OSC", 1, 0},     {"IBIT", 3, 3},     {"IDLEBIT", 2, 2}, {"QUILLONA", 3, 2},
    {"QUILLOND", 2, 5}, {"DGTL", 1, 4},   {"DIGITAL", 2, 5}};

// One way of writing a row's header and the header values it carries.
struct Header {
  std::string text;
  std::vector<int16_t> values;
};

// The row written with short forms and first synonyms, or long forms and last synonyms; one
// header per item of an item list.
std::vector<Header> Headers(const sCommandRow& row, bool longForm) {
  std::string path = row.path;
  const bool common = path[0] == '*';
  if (common) path = path.substr(1);
  std::vector<Header> out(1);
  out[0].text = common ? "*" : "";
  const std::vector<std::string> levels = SplitTop(path, ':');
  for (size_t i = 0; i < levels.size(); ++i) {
    if (!common)
      for (Header& h : out) h.text += ":";
    const std::string& level = levels[i];
    if (level == "<item>") {
      std::vector<Header> items;
      for (std::string item : SplitTop(row.items, ',')) {
        while (item[0] == ' ') item.erase(0, 1);
        const size_t blank = item.rfind(' ');
        const auto words = Synonyms(item.substr(0, blank));
        const std::string word = longForm ? words.back() : words.front();
        Header h = out[0];
        h.text += longForm ? Upper(word) : Short(word);
        h.values.push_back(static_cast<int16_t>(std::stoi(item.substr(blank + 1))));
        items.push_back(h);
      }
      return items;
    }
    const auto words = Synonyms(level);
    const std::string word = longForm ? words.back() : words.front();
    const size_t n = word.find("<n>");
    if (n != std::string::npos) {
      for (const Family& f : kFamilies) {
        if (word.compare(0, n, f.name) != 0 || n != std::string(f.name).size()) continue;
        const std::string base = longForm ? Upper(f.name) : Short(f.name);
        out[0].text += base + std::to_string(f.number);
        out[0].values.push_back(f.value);
      }
      continue;
    }
    if (const size_t equals = word.find('='); equals != std::string::npos) {
      out[0].text += longForm ? Upper(word.substr(0, equals)) : Short(word.substr(0, equals));
      out[0].values.push_back(static_cast<int16_t>(std::stoi(word.substr(equals + 1))));
      continue;
    }
    out[0].text += longForm ? Upper(word) : Short(word);
    if (i == 0 && !common) {
      if (word == "EXTernal" || word == "FSPecial") out[0].values.push_back(3);
      if (word == "ENABle") out[0].values.push_back(1);
      if (word == "DISable") out[0].values.push_back(0);
    }
  }
  return out;
}

// Values for the parameters a form requires: a number where the parameter takes one, a quoted
// text where it takes a string, a block where it takes one, else its first keyword (ON for a
// boolean or a word).
std::string ParameterOf(uint32_t code, bool query) {
  const sCmdSyntax* syntax = CodeSyntax(code);
  const sParamDesc* const* descs = query ? syntax->query_params : syntax->command_params;
  std::string text;
  for (int i = 0; descs && descs[i] && !descs[i]->optional; ++i) {
    const sParamDesc* d = descs[i];
    text += i == 0 ? " " : ",";
    if (d->conversions[PXL_DATA_DECIMAL])
      text += "1";
    else if (d->conversions[PXL_DATA_STRING] && !d->conversions[PXL_DATA_CHARACTER])
      text += "\"A\"";
    else if (d->conversions[PXL_DATA_BLOCK] && !d->conversions[PXL_DATA_CHARACTER])
      text += "#11A";
    else if (d->keywords && d->keywords->keywords)
      text += d->keywords->keywords[0];  // the short form ends at the first NUL
    else
      text += "ON";
  }
  return text;
}

class CommandTable : public remote_test::RemoteTest {
 protected:
  void SetUp() override {
    RemoteTest::SetUp();
    ASSERT_EQ(Start(), 0);
    SetCommandStubObserver(Observe);
  }
  void TearDown() override {
    SetCommandStubObserver(nullptr);
    RemoteTest::TearDown();
  }
  // Runs a message; true when the stub saw it.
  static bool Reaches(const std::string& message) {
    g_seen = {};
    Internal(message);
    return g_seen.count == 1;
  }
};

// Every keyword of the header fits the parser's twelve characters. A few keywords of the service
// trees are longer (UNINIT_QUILLONS, the long form of OSCillatorcount): no client can send them,
// and those that have a short form are reached by it.
bool Sendable(const std::string& header) {
  size_t length = 0;
  for (char c : header) {
    length = c == ':' || c == '*' ? 0 : length + 1;
    if (length > static_cast<size_t>(kPxlMnemonicMax)) return false;
  }
  return true;
}

TEST_F(CommandTable, EveryHeaderReachesItsCodeInShortAndLongFormAsCommandAndQuery) {
  int checked = 0;
  for (const sCommandRow& row : CommandRows()) {
    for (bool longForm : {false, true}) {
      for (const Header& h : Headers(row, longForm)) {
        if (!Sendable(h.text)) continue;
        for (bool query : {false, true}) {
          if (!(row.forms & (query ? kQ : kC))) continue;
          const std::string message = h.text + (query ? "?" : "") + ParameterOf(row.code, query);
          ASSERT_TRUE(Reaches(message)) << message;
          EXPECT_EQ(g_seen.code, row.code) << message;
          EXPECT_EQ(g_seen.query, query) << message;
          EXPECT_EQ(g_seen.values, h.values) << message;
          ++checked;
        }
      }
    }
  }
  EXPECT_GT(checked, 0);
}

TEST_F(CommandTable, NamedHeadersReachTheirCodes) {
  struct Case {
    const char* message;
    uint32_t code;
    bool query;
    std::vector<int16_t> values;
  } cases[] = {
      {":TIM:POS 1E-6", 361, false, {}},
      {":TIMEBASE:DELAY 1E-6", 361, false, {}},
      {":MEAS:VPP?", 237, true, {14}},
      {":MEASURE:VTOP?", 237, true, {16}},
      {":MARK?", 214, true, {}},  // the default keyword MODE
      {":MARKER OFF", 214, false, {}},
      {":CHAN1?", 88, true, {0}},  // the default keyword DISPlay
      {":CHANNEL1:TESTLIMITS?", 119, true, {0}},
      {":FUNC1?", 177, true, {4}},         // a query of its own
      {":FUNCTION2 ON", 181, false, {5}},  // the command goes to DISPlay
      {":FSP:DISP ON", 181, false, {3}},
      {":CHAN2:PROB:EXT:UNIT?", 133, true, {1}},
      {":ENABLE", 59, false, {1}},
      {":DIS", 59, false, {0}},
      {":DIG", 36, false, {}},  // DIGitize, not a digital channel
      {":DIG12:SIZE?", 756, true, {16}},
      {":MEAS:EBIT?", 237, true, {46}},  // short form sorted apart from its long form
      {":MEAS:EBITPHASE?", 237, true, {58}},
      {"*IDN?", 3, true, {}},
      {":CDIS", 35, false, {}},
      // The service trees: a target's and a register's keyword carry their value, the memory
      // controllers' nodes theirs.
      {":DEB:HOST:PEEK:TERRAZO? 1", 664, true, {0, 2}},
      {":DEB:MMHW:PEEK:TERRAZO? 1", 664, true, {1, 2}},
      {":DEB:QUIL:CHAN3:ACQ_CONFIG 1", 618, false, {2, 124}},
      {":DEBUG:QUILLON:QUILLONA3:ACQ_CONFIG 1", 618, false, {2, 124}},
      {":DEB:QUILLON:DIGITAL2:CHIP_ID?", 618, true, {5, 182}},
      {":DEB:QUIL:QUILLOND1:C_DLAY0?", 618, true, {4, 9}},
      {":DEB:SAR:OPER:ITES:IBIT2 1", 612, false, {2}},
      {":DEB:ACQ:REF:PLLF?", 669, true, {2}},
      {":DEB:ACQ:REF:SAR2?", 667, true, {1}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(Reaches(c.message)) << c.message;
    EXPECT_EQ(g_seen.code, c.code) << c.message;
    EXPECT_EQ(g_seen.query, c.query) << c.message;
    EXPECT_EQ(g_seen.values, c.values) << c.message;
  }
}

TEST_F(CommandTable, HeadersOutsideTheTreeAreUndefined) {
  for (const char* message : {":CHANN2:DISP ON", ":CHAN5:DISP ON", ":DIG16?", ":TIM:SCALX 1",
                              ":MEAS:VP?", "*XYZ", ":TIMEBASES:SCAL?"}) {
    EXPECT_FALSE(Reaches(message)) << message;
    SetCommandStubObserver(nullptr);
    EXPECT_EQ(std::stoi(Internal(":SYST:ERR? STR")), -113) << message;
    SetCommandStubObserver(Observe);
  }
}

// Switched off (the default), every header of the service trees and every memory or crash
// command is undefined, as command and as query.
TEST_F(CommandTable, SwitchedOffEveryServiceHeaderIsUndefined) {
  SetCommandStubObserver(nullptr);
  plat::config::Set(kServiceCommandsKey, "0");
  int refused = 0;
  for (const sCommandRow& row : CommandRows()) {
    if (!CodeInfo(row.code)->service) continue;
    const Header h = Headers(row, false).front();
    for (bool query : {false, true}) {
      if (!(row.forms & (query ? kQ : kC))) continue;
      const std::string message = h.text + (query ? "?" : "") + ParameterOf(row.code, query);
      Internal(message);
      EXPECT_EQ(std::stoi(Internal(":SYST:ERR? STR")), -113) << message;
      ++refused;
    }
  }
  EXPECT_GT(refused, 180);
}

// Every keyword of every table is found in both its forms (a keyword the binary search misses
// would make its header undefined).
void CheckTable(const sKeywordTable* t, std::set<const sKeywordTable*>& seen) {
  if (!t || !seen.insert(t).second) return;
  std::set<std::string> texts;
  for (uint16_t i = 0; i < t->count; ++i) {
    const char* k = t->entries[i].keyword;
    const std::string shortForm = k, longForm = shortForm + (k + shortForm.size() + 1);
    EXPECT_TRUE(texts.insert(longForm).second) << "twice: " << longForm;
    for (const std::string& form : {shortForm, longForm}) {
      const sKeywordEntry* e = pxl_find_keyword(t, form.c_str(), static_cast<int>(form.size()));
      ASSERT_NE(e, nullptr) << form;
      EXPECT_EQ(e->node, t->entries[i].node) << form;
    }
    CheckTable(t->entries[i].node->children, seen);
  }
}

TEST(CommandTree, EveryKeywordIsFoundInBothForms) {
  std::set<const sKeywordTable*> seen;
  CheckTable(CommandSetTables().main->root, seen);
  CheckTable(CommandSetTables().common->root, seen);
  EXPECT_GT(seen.size(), 100u);
}

TEST(CommandTree, TheSetHas766CodesOf17AreCommon) {
  int codes = 0, common = 0;
  for (uint32_t c = 0; c < kCommandCodeEnd; ++c) {
    if (!CodeInfo(c)) continue;
    ++codes;
    if (CodeInfo(c)->name[0] == '*') ++common;
  }
  // The instrument commands, the 180 of the service trees, *CAL? and the control-port query.
  EXPECT_EQ(codes, 766);
  EXPECT_EQ(common, 17);
}

}  // namespace command_table_test
