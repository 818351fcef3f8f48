// The replies of the queries bound straight to controls, in the form their header implies: a
// choice by its keyword in the session's short or long form, a Boolean 0 or 1, an integer whole,
// any other number in the control's number format. Checked over every such header of the command
// table, and for the headers whose replies went wrong, by value.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "platform/os/config.h"
#include "remote/commands/command_rows.h"
#include "remote/commands/command_stubs.h"
#include "remote/commands/command_tree.h"
#include "remote/commands/tests/header_text.h"
#include "remote/remote_if.h"
#include "remote/tests/remote_test_support.h"
#include "settings/control_db.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"
#include "settings/files_group.h"
#include "settings/tests/control_test_kit.h"

namespace generic_reply_forms_test {

constexpr int32_t kTransferPoints = 33;

// The transfer queries answer for a source of 20290 points.
class cTransferSource final : public cFilesGroupNeighbours {
 public:
  double TransferQueryValue(int32_t id, int32_t, int32_t) override {
    return id == kTransferPoints ? 20290.0 : 0.0;
  }
};

// One level of a row's path as a client writes it in the short form: the first synonym, its
// capitals, and 1 for a numbered family ("CHANnel<n>" -> "CHAN1").
std::string ShortLevel(const std::string& written) {
  std::string level = header_text::Synonyms(written.substr(0, written.find('=')))[0];
  std::string number;
  if (const size_t n = level.find("<n>"); n != std::string::npos) {
    level.erase(n, 3);
    number = "1";
  }
  return header_text::Short(level) + number;
}

std::string QueryHeader(const std::string& path) {
  std::string out;
  for (const std::string& level : header_text::SplitTop(path, ':')) out += ":" + ShortLevel(level);
  return out + "?";
}

enum class Form { kKeyword, kBoolean, kWhole, kNumber, kText };

const char* Name(Form f) {
  switch (f) {
    case Form::kKeyword: return "keyword";
    case Form::kBoolean: return "0 or 1";
    case Form::kWhole: return "whole number";
    case Form::kNumber: return "number";
    case Form::kText: return "text";
  }
  return "";
}

// The form a reply must have: what the header declares, else what its control's kind implies.
Form Expected(eReplyForm declared, const sControl* c) {
  switch (declared) {
    case kReplyBoolean: return Form::kBoolean;
    case kReplyChoice:
    case kReplySource: return Form::kKeyword;
    case kReplyByControl: break;
  }
  if (IsOneOfN(c)) return Form::kKeyword;
  if (IsText(c)) return Form::kText;
  const int32_t subtype = c->value->continuous.subtype;
  return subtype == kSubtypeInt || subtype == kSubtypeUInt ? Form::kWhole : Form::kNumber;
}

bool Fits(Form f, const std::string& reply) {
  static const std::regex kKeyword("[A-Z0-9][A-Z0-9]*");
  static const std::regex kWhole("[+-]?[0-9]+");
  switch (f) {
    case Form::kKeyword: return std::regex_match(reply, kKeyword);
    case Form::kBoolean: return reply == "0" || reply == "1";
    case Form::kWhole: return std::regex_match(reply, kWhole);
    case Form::kNumber: {
      if (reply.empty()) return false;
      char* end = nullptr;
      std::strtod(reply.c_str(), &end);
      return end && *end == 0;
    }
    case Form::kText: return true;
  }
  return false;
}

class GenericReplyForms : public remote_test::RemoteTest {
 protected:
  void SetUp() override {
    RemoteTest::SetUp();
    settings_test::StartDatabase();
    InitRemoteEnumTables();
    ASSERT_EQ(Start(), 0);
    Internal("*CLS");
    // The service trees' generic queries answer too.
    plat::config::Set(kServiceCommandsKey, "1");
  }
  void TearDown() override {
    plat::config::Set(kServiceCommandsKey, "0");
    InstallFilesGroupNeighbours(nullptr);
    RemoteTest::TearDown();
  }
  // The reply of a query; in the long form, when asked: the session's form holds for the program
  // message that sets it.
  static std::string Ask(const std::string& query, bool longForm = false) {
    std::string r = Internal(longForm ? ":SYST:LONG ON;" + query : query);
    if (!r.empty() && r.back() == '\n') r.pop_back();
    return r;
  }
  static int Error() { return std::stoi(Internal(":SYST:ERR? STR")); }
};

TEST_F(GenericReplyForms, EveryGenericQueryOfTheTableAnswersInTheFormOfItsControl) {
  int checked = 0;
  for (const bool longForm : {false, true}) {
    for (const sCommandRow& row : CommandRows()) {
      if (row.query.kind != kBindQuery || row.items) continue;
      const sControl* c = FindControl(row.query.group, row.query.id);
      if (!c) continue;  // a control this model does not have: an undefined header, tested apart
      // A press ("Extd Features", which the dialog preference of the service tree writes) holds
      // no value for its query to answer.
      if (IsMomentary(c)) continue;
      const sCodeInfo* info = CodeInfo(row.code);
      ASSERT_NE(info, nullptr) << row.path;
      const Form form = Expected(QueryReplyForm(*info), c);
      const std::string header = QueryHeader(row.path);
      const std::string reply = Ask(header, longForm);
      EXPECT_TRUE(Fits(form, reply))
          << header << " answered \"" << reply << "\", not a " << Name(form)
          << (longForm ? " (long form)" : "")
          << (IsOneOfN(c) ? ", value " + std::to_string(GetOneOfNValue(c)) : "");
      EXPECT_EQ(Error(), 0) << header;
      ++checked;
    }
  }
  EXPECT_GT(checked, 0);
}

// A query bound to a press (":DEBug:DIALog:PREFerence?" reads "Extd Features") has no value to
// answer: no reply, an undefined header; its command form still presses.
TEST_F(GenericReplyForms, AQueryOfAPressAnswersNothingAndReportsAnUndefinedHeader) {
  constexpr int kUndefinedHeader = -113;
  int checked = 0;
  for (const sCommandRow& row : CommandRows()) {
    if (row.query.kind != kBindQuery || row.items) continue;
    if (!IsMomentary(FindControl(row.query.group, row.query.id))) continue;
    const std::string header = QueryHeader(row.path);
    EXPECT_EQ(Ask(header), "") << header;
    EXPECT_EQ(Error(), kUndefinedHeader) << header;
    ++checked;
  }
  EXPECT_GT(checked, 0);
  Internal(":DEB:DIAL:PREF OPAQUE");
  EXPECT_EQ(Error(), 0);
}

// The headers whose replies were found in the wrong form, by value, in the short and the long
// form. Each case runs after the settings before it.
TEST_F(GenericReplyForms, TheHeadersThatAnsweredWronglyAnswerTheirKeywordsAndNumbers) {
  InstallFilesGroupNeighbours(std::make_unique<cTransferSource>());
  struct Case {
    const char* set;  // run first (may be empty)
    const char* query;
    const char* shortReply;
    const char* longReply;
  } cases[] = {
      {":WAV:FORM ASC", ":WAV:FORM?", "ASC", "ASCII"},
      {":WAV:FORM WORD", ":WAVEFORM:FORMAT?", "WORD", "WORD"},
      {":WAV:FORM BYTE", ":WAV:FORM?", "BYTE", "BYTE"},
      {":WAVEFORM:FORMAT BINARY", ":WAV:FORM?", "BIN", "BINARY"},
      {":WAV:BYT MSBF", ":WAV:BYT?", "MSBF", "MSBFIRST"},
      {":WAV:BYT LSBF", ":WAV:BYT?", "LSBF", "LSBFIRST"},
      {"", ":WAV:TYPE?", "NORM", "NORMAL"},
      {"", ":WAV:POIN?", "20290", "20290"},
      {"", ":TRIG:EDGE:SOUR?", "CHAN1", "CHANNEL1"},
      {":FUNC2:FFT:WIND HANN", ":FUNC2:FFT:WIND?", "HANN", "HANNING"},
      {":FUNC2:FFT:WIND RECT", ":FUNC2:FFT:WIND?", "RECT", "RECTANGULAR"},
      {":FUNC2:FFT:WIND FLAT", ":FUNCTION2:FFT:WINDOW?", "FLAT", "FLATTOP"},
      {":FUNC2:FFT:WIND HANNING", ":FUNC2:FFT:WIND?", "HANN", "HANNING"},
      {"", ":ACQ:AVER?", "0", "0"},
      {"", ":ACQ:POIN:AUTO?", "1", "1"},
      {":FUNC1:DISP OFF", ":FUNC1:DISP?", "0", "0"},
      {":FUNC1:DISP ON", ":FUNC1:DISP?", "1", "1"},
      {":TRIG:ADV:TV:STV:STAN 525", ":TRIG:ADV:TV:STV:STAN?", "525", "525"},
      {":TRIG:ADV:TV:STV:STAN 625", ":TRIG:ADV:TV:STV:STAN?", "625", "625"},
  };
  for (const Case& c : cases) {
    if (*c.set) Internal(c.set);
    EXPECT_EQ(Ask(c.query), c.shortReply) << c.set << " " << c.query;
    EXPECT_EQ(Ask(c.query, true), c.longReply) << c.set << " " << c.query << " (long form)";
    EXPECT_EQ(Error(), 0) << c.set << " " << c.query;
  }
}

// A keyword parameter is taken in its short and its long form, and nothing else.
TEST_F(GenericReplyForms, TheFftWindowTakesItsKeywordsInTheShortAndTheLongForm) {
  const struct {
    const char* keyword;
    const char* reply;
  } cases[] = {
      {"RECT", "RECT"}, {"RECTANGULAR", "RECT"}, {"hann", "HANN"},
      {"HANNING", "HANN"}, {"FLAT", "FLAT"},     {"FlatTop", "FLAT"},
  };
  for (const auto& c : cases) {
    Internal(std::string(":FUNC3:FFT:WIND ") + c.keyword);
    EXPECT_EQ(Error(), 0) << c.keyword;
    EXPECT_EQ(Ask(":FUNC3:FFT:WIND?"), c.reply) << c.keyword;
  }
  for (const char* bad : {"HAN", "RECTANG", "H", "HANNINGS", "1"}) {
    Internal(":FUNC3:FFT:WIND FLAT");
    Internal(std::string(":FUNC3:FFT:WIND ") + bad);
    EXPECT_NE(Error(), 0) << bad;
    EXPECT_EQ(Ask(":FUNC3:FFT:WIND?"), "FLAT") << bad;
  }
}

// A choice list (":TESTLIMITS?") names the choices as the value query answers them: the value
// query's reply is one of the list's names in the session's form.
TEST_F(GenericReplyForms, EveryChoiceListNamesTheValueItsQueryAnswers) {
  const std::string kSuffix = ":TESTLIMITS";
  const std::string kEnum = "1,<enum>";
  int checked = 0;
  for (const sCommandRow& row : CommandRows()) {
    const std::string path = row.path;
    if (row.query.kind != kBindChoices || row.items || path.size() <= kSuffix.size() ||
        path.substr(path.size() - kSuffix.size()) != kSuffix)
      continue;
    const std::string valuePath = path.substr(0, path.size() - kSuffix.size());
    bool generic = false;
    for (const sCommandRow& value : CommandRows())
      generic |= value.path == valuePath && value.query.kind == kBindQuery;
    if (!generic || !FindControl(row.query.group, row.query.id)) continue;
    const std::string list = Ask(QueryHeader(path));
    ASSERT_EQ(list.substr(0, kEnum.size()), kEnum) << path;
    if (list.size() == kEnum.size()) continue;  // nothing allowed in this set-up
    std::vector<std::string> shortNames, longNames;
    for (const std::string& name : header_text::SplitTop(list.substr(kEnum.size()), '|')) {
      std::string brief, full;
      for (char c : name) {
        if (c == ' ') continue;
        if (!std::islower(static_cast<unsigned char>(c))) brief += c;
        full += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      }
      shortNames.push_back(brief);
      longNames.push_back(full);
    }
    const std::string query = QueryHeader(valuePath);
    const std::string brief = Ask(query), full = Ask(query, true);
    EXPECT_NE(std::find(shortNames.begin(), shortNames.end(), brief), shortNames.end())
        << query << " answered " << brief << "; " << path << "? lists " << list;
    EXPECT_NE(std::find(longNames.begin(), longNames.end(), full), longNames.end())
        << query << " answered " << full << " (long form); " << path << "? lists " << list;
    ++checked;
  }
  EXPECT_GT(checked, 0);
  EXPECT_EQ(Ask(":WAV:FORM:TESTLIMITS?"), "1,<enum>ASCii|BYTE|WORD|BINary");
  EXPECT_EQ(Ask(":FUNC1:FFT:WIND:TESTLIMITS?"), "1,<enum>RECTangular|HANNing|FLATtop");
}

}  // namespace generic_reply_forms_test
