// The setup-query output: a reply made of a prefix and what the session's own parser answers to a
// program message, run on the GUI thread while the session's thread waits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "remote/gui_execute.h"
#include "remote/lang/pxl_memmgr.h"
#include "remote/lang/pxl_output.h"
#include "remote/lang/pxl_param.h"
#include "remote/lang/pxl_parser.h"
#include "remote/lang/pxl_reporter.h"
#include "remote/lang/pxl_semeval.h"
#include "remote/lang/testing/test_tree.h"
#include "remote/tests/remote_test_support.h"

namespace remote_test {
namespace {

// The codes index kNames and kRecords, so the three lists have to keep the same order. kCodes
// stays last because it is their length.
enum : uint32_t { kValue, kSetup, kCancel, kCodes };
const char* const kNames[kCodes] = {"VAL", "SET", "CANC"};
// The thread of each unit, in the order they ran. There is no lock: the session's thread waits
// while a unit runs on the GUI thread, and the tests read the list after processing has ended.
std::vector<std::thread::id> g_ranOn;
// What :VAL? answers and the message :SET? replays.
std::string g_value = "42";
std::string g_setupMessage = ":VAL?;:VAL?";

// One function serves all three commands and tells them apart by the code of the record. It notes
// its thread before anything else, so the cancel command is counted too, although it returns
// without touching the outputs, having no reply.
int32_t Stub(void*, void** components, sPxlCommand* cmd, void** outputs) {
  g_ranOn.push_back(std::this_thread::get_id());
  if (cmd->fcode->code == kCancel) return 0;
  if (cmd->fcode->code == kValue) {
    // Only the pointer is handed over, so g_value must not change until the reply has been
    // written.
    static_cast<sPxlParam*>(outputs[0])->text = g_value.c_str();
    return 0;
  }
  // The setup query does not run its message here. It only describes the reply, and
  // OutputSessionParserReply, named in kSetupReply, replays the message when the output is
  // written.
  auto* area = static_cast<sSessionReplyArea*>(outputs[0]);
  area->prefix = ":SET ";
  area->message = g_setupMessage.c_str();
  // This is the parser that SetUp gives the semantic evaluator as "scpi", so the message is
  // replayed on the very parser that is still busy with the setup query.
  area->parser = static_cast<sPxlParser*>(components[kPxlComponentScpi]);
  return 0;
}

const sFcodeEntry kEntry = {PXL_ENTRY_STUB, Stub, nullptr, nullptr, 0};
// The queries carry the stub in the second slot of their record and the cancel command carries it
// in the first, matching how the tests send them: ":VAL?" and ":SET?" against ":CANC".
const sFcodeRecord kValueRecord = {nullptr, &kEntry, kValue};
const sFcodeRecord kSetupRecord = {nullptr, &kEntry, kSetup};
const sFcodeRecord kCancelRecord = {&kEntry, nullptr, kCancel};
const sFcodeRecord* const kCancelCell = &kCancelRecord;
const sFcodeRecord* const kValueCell = &kValueRecord;
const sFcodeRecord* const kSetupCell = &kSetupRecord;
const sFcodeRecord* const kRecords[kCodes] = {&kValueRecord, &kSetupRecord, &kCancelRecord};
const sResponseDesc kTextReply[] = {{pxl_out_text, 10, 0, 0, -1, 0, 0},
                                    {nullptr, 0, 0, 0, 0, 0, 0}};
const sResponseDesc kSetupReply[] = {
    {OutputSessionParserReply, sizeof(sSessionReplyArea), 0, 0, -1, 0, 0},
    {nullptr, 0, 0, 0, 0, 0, 0}};
const sCmdSyntax kValueSyntax = {0, nullptr, 1, nullptr, kTextReply};
const sCmdSyntax kSetupSyntax = {0, nullptr, 1, nullptr, kSetupReply};
const sCmdSyntax kCancelSyntax = {1, nullptr, 0, nullptr, nullptr};
const sCmdNode kCancelNode = {nullptr, &kCancelSyntax, -1, &kCancelCell, nullptr, 0};
const sCmdNode kValueNode = {nullptr, &kValueSyntax, -1, &kValueCell, nullptr, 0};
const sCmdNode kSetupNode = {nullptr, &kSetupSyntax, -1, &kSetupCell, nullptr, 0};
const sKeywordEntry kRootEntries[] = {
    {&kCancelNode, "CANC\0EL"}, {&kSetupNode, "SET\0UP"}, {&kValueNode, "VAL\0UE"}};
const sKeywordTable kRoot = {0, 3, -1, -1, kRootEntries};
const sCmdLanguage kLanguage = {pxl_language_version, pxl_static_destroy, {}, &kRoot, 0, nullptr,
                                nullptr, 0, nullptr, 1, 311, 402};
const sFcodeTableNode kFcodes = {0, kCodes, kNames, kRecords, nullptr};
int32_t ConfigVersion(const sSemevalConfig* c) { return c->version_value; }
// The configuration is a static constant, so there is nothing to free and destroying it is
// answered with an error.
pxl_status ConfigDestroy(const sSemevalConfig*) { return PXL_ERR_INVALID_ARGUMENT; }
const sSemevalConfig kConfig = {ConfigVersion, ConfigDestroy, nullptr, &kFcodes, 0, 1, 2, 3, 4,
                                5, nullptr, kPxlSemevalComponentNames, 7, 320};

// A parser of its own over the small command tree above, whose units go to the GUI thread.
class SessionParser : public RemoteTest {
 protected:
  void SetUp() override {
    // The base brings up the GUI thread that the units need. Start is not called: these tests
    // drive their own parser, and the Stop in the base TearDown then returns at once.
    RemoteTest::SetUp();
    mm_ = pxl_create_memmgr(0, 0, 0, 0);
    io_ = pxl_testing::CreateSpollStream(mm_);
    p_ = pxl_create_parser(mm_, kParserBufferSize);
    language_ = pxl_create_language(mm_, &kLanguage, nullptr);
    semeval_ = se_create(mm_, &kConfig);
    reporter_ = pxl_create_reporter(mm_, pxl_standard_reporter_config());
    // The same stream is the reporter's stream and the parser's input and output. A replay that
    // diverts any of them has to put all three back, which ExpectOwnStreamsAndGuiThread checks.
    reporter_->set_component(reporter_, "stream", io_);
    semeval_->set_component(semeval_, "hapreporter", reporter_);
    semeval_->set_component(semeval_, "scpi", p_);
    p_->register_component(p_, "semeval", semeval_);
    p_->register_component(p_, "hapreporter", static_cast<sPxlReporterBase*>(reporter_));
    p_->register_component(p_, "scpiHapreporter", reporter_);
    p_->register_component(p_, "inStream", io_);
    p_->register_component(p_, "outStream", io_);
    p_->register_component(p_, "languageHandle", language_);
    // From here on the parser passes its units to the GUI thread instead of running them on the
    // thread that calls process.
    pxl_set_execute_step(p_, ExecuteOnGuiThread);
    // These are globals of the file, so each test has to start from the same values whatever the
    // one before it left.
    g_ranOn.clear();
    g_value = "42";
    g_setupMessage = ":VAL?;:VAL?";
  }
  void TearDown() override {
    // The objects made from the memory manager go first and the manager after them. The base comes
    // last, so the GUI thread outlives the parser that hands units to it.
    reporter_->destroy(reporter_);
    semeval_->destroy(semeval_);
    language_->destroy(language_);
    p_->destroy(p_);
    pxl_testing::DestroySpollStream(io_);
    mm_->destroy(mm_);
    RemoteTest::TearDown();
  }
  void ExpectOwnStreamsAndGuiThread(size_t units) {
    // The count includes nested units. On a mismatch the assertion leaves only this helper, and
    // the calling test goes on.
    ASSERT_EQ(g_ranOn.size(), units);
    for (std::thread::id id : g_ranOn) EXPECT_EQ(id, gui_->id());
    EXPECT_EQ(p_->inStream, static_cast<pxl_stream*>(io_));
    EXPECT_EQ(p_->outStream, static_cast<pxl_stream*>(io_));
    EXPECT_EQ(reporter_->get_component(reporter_, "stream"), static_cast<void*>(io_));
  }
  pxl_memmgr* mm_ = nullptr;
  pxl_testing::SpollStream* io_ = nullptr;
  sPxlParser* p_ = nullptr;
  sPxlLanguage* language_ = nullptr;
  sPxlSemeval* semeval_ = nullptr;
  sPxlReporter* reporter_ = nullptr;
};

TEST_F(SessionParser, ASetupQueryAnswersWithWhatItsMessageGivesOnTheGuiThread) {
  std::vector<char> out(256);
  strdrv_set_output_buffer(io_->inner, out.data(), static_cast<int32_t>(out.size()));
  // Four units run: the setup query, the two values of its message, and the value that follows.
  // The prefix joins the nested "42;42", then ";42" comes from the outer message. Only one newline
  // appears, so the nested reply must not bring its own.
  strdrv_set_input_text(io_->inner, ":SET?;:VAL?\n");
  int32_t result = 0;
  EXPECT_EQ(p_->process(p_, &result), 0);
  EXPECT_EQ(std::string(out.data(), static_cast<size_t>(strdrv_output_count(io_->inner))),
            ":SET 42;42;42\n");
  // Every unit, the nested ones too, ran on the GUI thread, and the session's streams are back.
  ExpectOwnStreamsAndGuiThread(4);
}

// A replayed message whose answers pass any fixed buffer is answered whole.
TEST_F(SessionParser, ALongSetupReplyIsSentWhole) {
  constexpr size_t kLong = 700;
  g_value = std::string(kLong, '7');
  g_setupMessage = ":VAL?;:VAL?;:VAL?";
  // The reply takes 5 characters of prefix, 3 times 700 digits, 2 semicolons and a newline, 2108
  // in all, which fits the 2800 bytes here. A shortfall therefore comes from the replay and not
  // from this buffer.
  std::vector<char> out(4 * kLong);
  strdrv_set_output_buffer(io_->inner, out.data(), static_cast<int32_t>(out.size()));
  strdrv_set_input_text(io_->inner, ":SET?\n");
  int32_t result = 0;
  EXPECT_EQ(p_->process(p_, &result), 0);
  EXPECT_EQ(std::string(out.data(), static_cast<size_t>(strdrv_output_count(io_->inner))),
            ":SET " + g_value + ";" + g_value + ";" + g_value + "\n");
  ExpectOwnStreamsAndGuiThread(4);
}

// A command marked to run on the session's thread (the self test's cancel) runs while the GUI
// thread is busy with something long, and on the session's own thread.
TEST_F(SessionParser, ACommandMarkedForTheSessionThreadRunsWhileTheGuiThreadIsBusy) {
  RunOnSessionThread(kCancel);
  std::vector<char> out(64);
  strdrv_set_output_buffer(io_->inner, out.data(), static_cast<int32_t>(out.size()));
  strdrv_set_input_text(io_->inner, ":CANC\n");
  // The GUI thread is occupied before the command starts, and it stays so until the returned event
  // is set.
  std::shared_ptr<plat::Event> release = gui_->Hold();
  auto done = plat::Event::Create(true, false);
  std::thread::id session;
  // Processing gets a thread of its own because it would block if the command went to the held GUI
  // thread, and the test must stay able to release it.
  std::thread run([&] {
    session = std::this_thread::get_id();
    int32_t result = 0;
    p_->process(p_, &result);
    done->Set();
  });
  constexpr uint32_t kWatchdogMs = 60000;
  const bool ranWhileHeld = plat::WaitFor(done, kWatchdogMs) == WAIT_OBJECT_0;
  // The release has to come before the join. If the command did wait for the GUI thread, it can
  // now finish, and the test fails on ranWhileHeld instead of hanging.
  release->Set();
  run.join();
  EXPECT_TRUE(ranWhileHeld);
  ASSERT_EQ(g_ranOn.size(), 1u);
  EXPECT_EQ(g_ranOn[0], session);
}

TEST_F(SessionParser, ACommandTextRunsThroughAnotherSessionsParser) {
  char reply[kInternalCommandSize];
  ASSERT_EQ(ExecuteOnSessionParser(p_, ":VAL?;:VAL?", reply), 0);
  EXPECT_STREQ(reply, "42;42\n");
  ExpectOwnStreamsAndGuiThread(2);
  // Without a parser the call fails and also empties the reply, so the "42;42" of the call before
  // cannot be taken for an answer.
  EXPECT_EQ(ExecuteOnSessionParser(nullptr, ":VAL?", reply), PXL_ERR_BAD_CALL);
  EXPECT_STREQ(reply, "");
}

}  // namespace
}  // namespace remote_test
