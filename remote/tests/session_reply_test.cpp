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

enum : uint32_t { kValue, kSetup, kCodes };
const char* const kNames[kCodes] = {"VAL", "SET"};
std::vector<std::thread::id> g_ranOn;

int32_t Stub(void*, void** components, sPxlCommand* cmd, void** outputs) {
  g_ranOn.push_back(std::this_thread::get_id());
  if (cmd->fcode->code == kValue) {
    static_cast<sPxlParam*>(outputs[0])->text = "42";
    return 0;
  }
  auto* area = static_cast<sSessionReplyArea*>(outputs[0]);
  area->prefix = ":SET ";
  area->message = ":VAL?;:VAL?";
  area->parser = static_cast<sPxlParser*>(components[kPxlComponentScpi]);
  return 0;
}

const sFcodeEntry kEntry = {PXL_ENTRY_STUB, Stub, nullptr, nullptr, 0};
const sFcodeRecord kValueRecord = {nullptr, &kEntry, kValue};
const sFcodeRecord kSetupRecord = {nullptr, &kEntry, kSetup};
const sFcodeRecord* const kValueCell = &kValueRecord;
const sFcodeRecord* const kSetupCell = &kSetupRecord;
const sFcodeRecord* const kRecords[kCodes] = {&kValueRecord, &kSetupRecord};
const sResponseDesc kTextReply[] = {{pxl_out_text, 10, 0, 0, -1, 0, 0},
                                    {nullptr, 0, 0, 0, 0, 0, 0}};
const sResponseDesc kSetupReply[] = {
    {OutputSessionParserReply, sizeof(sSessionReplyArea), 0, 0, -1, 0, 0},
    {nullptr, 0, 0, 0, 0, 0, 0}};
const sCmdSyntax kValueSyntax = {0, nullptr, 1, nullptr, kTextReply};
const sCmdSyntax kSetupSyntax = {0, nullptr, 1, nullptr, kSetupReply};
const sCmdNode kValueNode = {nullptr, &kValueSyntax, -1, &kValueCell, nullptr, 0};
const sCmdNode kSetupNode = {nullptr, &kSetupSyntax, -1, &kSetupCell, nullptr, 0};
const sKeywordEntry kRootEntries[] = {{&kSetupNode, "SET\0UP"}, {&kValueNode, "VAL\0UE"}};
const sKeywordTable kRoot = {0, 2, -1, -1, kRootEntries};
const sCmdLanguage kLanguage = {pxl_language_version, pxl_static_destroy, {}, &kRoot, 0, nullptr,
                                nullptr, 0, nullptr, 1, 311, 402};
const sFcodeTableNode kFcodes = {0, kCodes, kNames, kRecords, nullptr};
int32_t ConfigVersion(const sSemevalConfig* c) { return c->version_value; }
pxl_status ConfigDestroy(const sSemevalConfig*) { return PXL_ERR_INVALID_ARGUMENT; }
const sSemevalConfig kConfig = {ConfigVersion, ConfigDestroy, nullptr, &kFcodes, 0, 1, 2, 3, 4,
                                5, nullptr, kPxlSemevalComponentNames, 7, 320};

TEST_F(RemoteTest, ASetupQueryAnswersWithWhatItsMessageGivesOnTheGuiThread) {
  pxl_memmgr* mm = pxl_create_memmgr(0, 0, 0, 0);
  pxl_testing::SpollStream* io = pxl_testing::CreateSpollStream(mm);
  sPxlParser* p = pxl_create_parser(mm, kParserBufferSize);
  sPxlLanguage* language = pxl_create_language(mm, &kLanguage, nullptr);
  sPxlSemeval* semeval = se_create(mm, &kConfig);
  sPxlReporter* reporter = pxl_create_reporter(mm, pxl_standard_reporter_config());
  reporter->set_component(reporter, "stream", io);
  semeval->set_component(semeval, "hapreporter", reporter);
  semeval->set_component(semeval, "scpi", p);
  p->register_component(p, "semeval", semeval);
  p->register_component(p, "hapreporter", static_cast<sPxlReporterBase*>(reporter));
  p->register_component(p, "scpiHapreporter", reporter);
  p->register_component(p, "inStream", io);
  p->register_component(p, "outStream", io);
  p->register_component(p, "languageHandle", language);
  pxl_set_execute_step(p, ExecuteOnGuiThread);

  std::vector<char> out(256);
  strdrv_set_output_buffer(io->inner, out.data(), static_cast<int32_t>(out.size()));
  strdrv_set_input_text(io->inner, ":SET?;:VAL?\n");
  g_ranOn.clear();
  int32_t result = 0;
  EXPECT_EQ(p->process(p, &result), 0);
  EXPECT_EQ(std::string(out.data(), static_cast<size_t>(strdrv_output_count(io->inner))),
            ":SET 42;42;42\n");
  // Every unit, the nested ones too, ran on the GUI thread.
  ASSERT_EQ(g_ranOn.size(), 4u);
  for (std::thread::id id : g_ranOn) EXPECT_EQ(id, gui_->id());
  // The session's own streams are back.
  EXPECT_EQ(p->inStream, static_cast<pxl_stream*>(io));
  EXPECT_EQ(reporter->get_component(reporter, "stream"), static_cast<void*>(io));

  reporter->destroy(reporter);
  semeval->destroy(semeval);
  language->destroy(language);
  p->destroy(p);
  pxl_testing::DestroySpollStream(io);
  mm->destroy(mm);
}

}  // namespace
}  // namespace remote_test
