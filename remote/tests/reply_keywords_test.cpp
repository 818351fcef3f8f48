// Keyword texts of replies: the case helpers, the keyword of a parameter's choice value in the
// session's form, and the short form of header keywords.
#include "remote/reply_keywords.h"

#include <gtest/gtest.h>

#include <string>

#include "remote/lang/pxl_parser.h"
#include "remote/lang/pxl_tables.h"
#include "remote/reply.h"
#include "remote/tests/remote_test_support.h"

namespace remote_test {
namespace {

TEST(ReplyKeywords, CaseHelpers) {
  char text[16];
  char* end = LowerKeywordTail(text, sizeof text, "ACQ\0UIRE");
  EXPECT_STREQ(text, "ACQuire");
  EXPECT_EQ(end, text + 7);
  LowerKeywordTail(text, 4, "ACQ\0UIRE");  // bounded
  EXPECT_STREQ(text, "ACQ");
  char mixed[] = "RISing 1+e";
  EXPECT_STREQ(UpperCaseText(mixed), "RISING 1+E");
}

TEST(ReplyKeywords, HeaderKeywordsShortened) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"CHANNEL1", "CHAN1"},   {"ACQUIRE", "ACQ"},   {":TIMEBASE", ":TIM"},
      {"DIGITAL12", "DIG12"},  {"MEASURE 2", "MEAS 2"}, {"ON", "ON"},
      {"MODE", "MOD"},         {"SCALE", "SCAL"},    {"", ""},
      {":", ":"},              {"1234", "1234"},
  };
  for (const auto& c : cases) {
    std::string text = c.in;
    EXPECT_STREQ(ShortenHeaderKeyword(text.data()), c.out) << c.in;
  }
  EXPECT_EQ(ShortenHeaderKeyword(nullptr), nullptr);
}

// A command whose one parameter takes RISing (3) or FALLing (4).
const char* const kSlopeWords[] = {"RIS\0ING", "FALL\0ING", nullptr};
const int16_t kSlopeValues[] = {3, 4};
const sKeywordList kSlopes = {kSlopeWords, kSlopeValues};
const sParamDesc kSlopeParam = {4, 0, -1, 0, nullptr, &kSlopes, nullptr, nullptr};
const sParamDesc* const kParams[] = {&kSlopeParam, nullptr};
const sCmdSyntax kSyntax = {1, kParams, 0, nullptr, nullptr};
const sCmdNode kNode = {nullptr, &kSyntax, -1, nullptr, nullptr, 0};

TEST_F(RemoteTest, AChoiceValueGivesItsKeywordInTheSessionsForm) {
  ASSERT_EQ(Start(), 0);
  sPxlOpInfo op{};
  op.node = &kNode;
  op.parser = RemoteSession(kInternalSession).parser.load();
  char text[16];
  ClearSessionOption(op.parser, 2);
  EnumValueKeyword(text, sizeof text, 0, 4, &op);
  EXPECT_STREQ(text, "FALL");
  SetSessionOption(op.parser, 2);
  char* end = EnumValueKeyword(text, sizeof text, 0, 3, &op);
  EXPECT_STREQ(text, "RISING");
  EXPECT_EQ(end, text + 6);
  // No such value, no such parameter, the query's (absent) parameters: nothing.
  EXPECT_EQ(EnumValueKeyword(text, sizeof text, 0, 9, &op), text);
  EXPECT_STREQ(text, "");
  EnumValueKeyword(text, sizeof text, 1, 3, &op);
  EXPECT_STREQ(text, "");
  op.query = 1;
  EnumValueKeyword(text, sizeof text, 0, 3, &op);
  EXPECT_STREQ(text, "");
  ClearSessionOption(op.parser, 2);
}

}  // namespace
}  // namespace remote_test
