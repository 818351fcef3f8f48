// Response headers and the case rules of reply values.
#include "remote/reply.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "remote/lang/pxl_parser.h"
#include "remote/lang/testing/test_tree.h"
#include "remote/remote_session.h"
#include "remote/tests/remote_test_support.h"

namespace remote_test {
namespace {

// The unit record of a header typed as `levels` (each looked up in the test tree).
sPxlOpInfo UnitOf(const std::vector<std::string>& levels) {
  sPxlOpInfo op{};
  op.main_language = pxl_testing::TestMainLanguage();
  const sKeywordTable* t = op.main_language->root;
  for (const std::string& k : levels) {
    const sKeywordEntry* e = pxl_find_keyword(t, k.c_str(), static_cast<int>(k.size()));
    EXPECT_NE(e, nullptr) << k;
    if (!e) break;
    // The path takes the keyword from the table entry, not the typed text, so "ACQ" and "ACQUIRE"
    // give the same record and the header can be written in either form. op.node follows along and
    // ends on the node of the last level, which keeps the node and the end of the path in step.
    op.path[op.path_depth++] = {e->node, e->keyword};
    op.node = e->node;
    t = e->node->children;
  }
  return op;
}

// Builds the header of a unit as a string. Each call also checks that the end pointer lands on the
// terminating NUL, for an empty header too, because a caller goes on writing the value from there.
std::string Header(const sPxlOpInfo& op, bool headers, bool longForm) {
  char buffer[kHeaderBufferSize];
  char* end = nullptr;
  BuildResponseHeader(buffer, sizeof buffer, &end, &op, headers, longForm);
  EXPECT_EQ(end, buffer + std::strlen(buffer));
  return buffer;
}

// The form of the header follows the longForm argument and not the spelling the client typed: a
// short "CHAN1" is answered as ":CHANNEL1" and the reverse. The channel number survives both
// forms, and the trailing blank separates the header from the value.
TEST(ResponseHeader, NamesTheCommandInShortOrLongForm) {
  struct Case {
    std::vector<std::string> typed;
    bool longForm;
    const char* header;
  } cases[] = {
      {{"ACQUIRE", "MODE"}, false, ":ACQ:MODE "},
      {{"ACQ", "MODE"}, true, ":ACQUIRE:MODE "},
      {{"CHAN1", "SCAL"}, true, ":CHANNEL1:SCALE "},
      {{"CHANNEL1", "SCALE"}, true, ":CHANNEL1:SCALE "},
      {{"CHANNEL1", "SCALE"}, false, ":CHAN1:SCAL "},
      {{"ACQ", "AVER", "COUN"}, false, ":ACQ:AVER:COUN "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Header(UnitOf(c.typed), true, c.longForm), c.header) << c.typed[0];
    EXPECT_EQ(Header(UnitOf(c.typed), false, c.longForm), "");
  }
}

TEST(ResponseHeader, APathThatNamesAnotherCommandGivesNoHeader) {
  sPxlOpInfo op = UnitOf({"ACQ", "MODE"});
  static const sCmdNode kOther{};
  // The last path entry still holds the node of MODE while op.node now points elsewhere. That
  // mismatch is what has to suppress the header, since the path would name the wrong command.
  op.node = &kOther;  // a common command after a main one
  EXPECT_EQ(Header(op, true, false), "");
}

TEST(ResponseHeader, ATooSmallBufferGetsAnEmptyHeader) {
  const sPxlOpInfo op = UnitOf({"ACQ", "AVER", "COUN"});
  // The long form of the first level alone, ":ACQUIRE", needs nine bytes with its NUL, so eight
  // cannot hold it. The result has to be empty, not a header cut off in the middle.
  char buffer[8];
  char* end = nullptr;
  BuildResponseHeader(buffer, sizeof buffer, &end, &op, true, true);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(end, buffer);
}

class ReplyTest : public RemoteTest {
 protected:
  void SetUp() override {
    RemoteTest::SetUp();
    ASSERT_EQ(Start(), 0);
    // The parser is read only after Start has succeeded, since the session is set up there.
    parser_ = RemoteSession(kInternalSession).parser.load();
  }
  sPxlParser* parser_ = nullptr;
};

// Options 1 and 2 are the headers and long-form bits; each accessor touches only its own bit.
TEST_F(ReplyTest, SessionOptionsOneAndTwo) {
  ClearSessionOption1(parser_);
  ClearSessionOption2(parser_);
  // Option 3 is set as a bystander, so an accessor that writes more than its own bit is noticed at
  // the end.
  SetSessionOption(parser_, 3);
  SetSessionOption1(parser_);
  EXPECT_NE(GetSessionOption1(parser_), 0);
  EXPECT_EQ(GetSessionOption2(parser_), 0);
  EXPECT_TRUE(HeadersOn(parser_));
  SetSessionOption2(parser_);
  ClearSessionOption1(parser_);
  EXPECT_EQ(GetSessionOption1(parser_), 0);
  EXPECT_TRUE(LongFormOn(parser_));
  ClearSessionOption2(parser_);
  EXPECT_EQ(GetSessionOption2(parser_), 0);
  EXPECT_NE(TestSessionOption(parser_, 3), 0) << "other bits stay";
  // A null parser reads as option off, and setting an option on it has to return without effect.
  EXPECT_EQ(GetSessionOption1(nullptr), 0);
  SetSessionOption1(nullptr);
}

TEST_F(ReplyTest, ValuesFoldToTheSessionsForm) {
  struct Case {
    const char* value;
    bool longForm;
    const char* folded;
  } cases[] = {
      {"RISing", false, "RIS"}, {"RISing", true, "RISING"}, {"CHANnel 1", false, "CHAN1"},
      {"CHANnel 1", true, "CHANNEL1"}, {"-1.5E+00", false, "-1.5E+00"},
  };
  for (const Case& c : cases) {
    if (c.longForm)
      SetSessionOption(parser_, 2);
    else
      ClearSessionOption(parser_, 2);
    std::string text = c.value;
    FoldReplyCase(parser_, text.data());
    // The fold works in place and can shorten the text, while the string keeps its old size. Going
    // through c_str() compares up to the new NUL: "RISing" folded to "RIS" would otherwise differ
    // by its leftover characters.
    EXPECT_EQ(std::string(text.c_str()), c.folded) << c.value;
  }
}

TEST_F(ReplyTest, AppendsStopAtTheEndOfTheBuffer) {
  const char* reply = nullptr;
  ASSERT_NE(BeginReply(&reply, parser_, 0), nullptr);
  EXPECT_STREQ(reply, "");
  // Four chunks make 40000 characters, which have to overrun the buffer for the test to mean
  // anything. A kReplyBufferSize above 40001 would need more chunks.
  const std::string chunk(10000, 'a');
  for (int i = 0; i < 4; ++i) AppendToReply(parser_, chunk.c_str());
  EXPECT_EQ(std::strlen(reply), kReplyBufferSize - 1);
  EXPECT_EQ(AppendToReply(parser_, "more"), 1u);  // only the NUL
  EXPECT_EQ(std::strlen(reply), kReplyBufferSize - 1);
}

TEST_F(ReplyTest, EachSessionHasItsOwnBuffer) {
  const char* internal = nullptr;
  const char* lan = nullptr;
  BeginReply(&internal, parser_, 0);
  AppendToReply(parser_, "internal");
  // The second reply is begun while the first is still open, and the first is read again
  // afterwards, so a shared buffer would show "lan" in both.
  sPxlParser* lanParser = RemoteSession(kLanSession).parser.load();
  BeginReply(&lan, lanParser, 0);
  AppendToReply(lanParser, "lan");
  EXPECT_NE(internal, lan);
  EXPECT_STREQ(internal, "internal");
  EXPECT_STREQ(lan, "lan");
}

}  // namespace
}  // namespace remote_test
