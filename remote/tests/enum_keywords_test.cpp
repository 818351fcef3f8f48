// The remote enum keyword table: its keywords by index, its empty slots, and the start-up that
// restores what other subsystems changed.
#include "remote/enum_keywords.h"

#include <gtest/gtest.h>

#include "remote/remote_if.h"

namespace {

TEST(RemoteEnumKeywords, SlotsHoldTheirKeywordsAndTheStartUpRestoresThem) {
  InitRemoteEnumTables();
  struct Case {
    int32_t slot;
    const char* keyword;
  } cases[] = {{0, " "},         {11, "CHANnel1"},    {58, "RISing"},  {99, "SLICE_31"},
               {130, "SLICE_2"}, {213, "D31"},        {268, "DIGital0"}, {377, "QUILLONA1"},
               {443, "MEAS5"},   {457, "STANdard"}};
  for (const Case& c : cases) {
    ASSERT_NE(RemoteEnumKeywordSlot(c.slot), nullptr);
    EXPECT_STREQ(*RemoteEnumKeywordSlot(c.slot), c.keyword) << c.slot;
  }
  EXPECT_EQ(*RemoteEnumKeywordSlot(458), nullptr);
  EXPECT_EQ(*RemoteEnumKeywordSlot(489), nullptr);
  EXPECT_EQ(RemoteEnumKeywordSlot(490), nullptr);
  EXPECT_EQ(RemoteEnumKeywordSlot(-1), nullptr);

  const char* const* slot = RemoteEnumKeywordSlot(14);
  EXPECT_TRUE(SetRemoteEnumKeyword(14, "EXTernal"));
  EXPECT_STREQ(*slot, "EXTernal");  // the controls see the change through the slot
  EXPECT_FALSE(SetRemoteEnumKeyword(490, "X"));
  InitRemoteEnumTables();
  EXPECT_STREQ(*slot, "CHANnel4");
}

}  // namespace
