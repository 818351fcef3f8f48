// The label block of the setup: its size and layout, and the check of every record before a
// label is made from it.
#include "settings/annotation_records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace annotation_records_test {

// Passes every check on a 640 by 480 screen, so a case that spoils one field can lay the refusal
// on that field alone.
sLabelStateRecord SoundRecord() {
  sLabelStateRecord r{};
  r.inUse = 1;
  r.x = 100;
  r.y = 80;
  r.textColour = 54;
  r.background = 20;
  std::strcpy(r.text, "Note");
  r.outline = 0;
  r.font = 2;
  r.currentRegion = 1;
  r.homeRegion = 1;
  return r;
}

TEST(LabelRecords, ARecordIsCheckedFieldByField) {
  struct Case {
    const char* what;
    // The lambdas capture nothing, which lets them convert to this plain function pointer.
    void (*spoil)(sLabelStateRecord&);
  } cases[] = {
      {"in use 2", [](sLabelStateRecord& r) { r.inUse = 2; }},
      {"text not ended", [](sLabelStateRecord& r) { std::memset(r.text, 'A', sizeof(r.text)); }},
      {"text colour 67", [](sLabelStateRecord& r) { r.textColour = 67; }},
      {"background -1", [](sLabelStateRecord& r) { r.background = -1; }},
      {"outline 2", [](sLabelStateRecord& r) { r.outline = 2; }},
      {"font 0", [](sLabelStateRecord& r) { r.font = 0; }},
      {"font 3", [](sLabelStateRecord& r) { r.font = 3; }},
      {"current region 4", [](sLabelStateRecord& r) { r.currentRegion = 4; }},
      {"home region -1", [](sLabelStateRecord& r) { r.homeRegion = -1; }},
      {"x off the screen", [](sLabelStateRecord& r) { r.x = 640; }},
      {"y off the screen", [](sLabelStateRecord& r) { r.y = -5; }},
  };
  std::string why;
  // The unspoilt record must pass first, or the refusals below would prove nothing.
  EXPECT_TRUE(IsLabelRecordSound(SoundRecord(), 640, 480, &why));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sLabelStateRecord r = SoundRecord();
    c.spoil(r);
    // Emptied so that a reason left by an earlier case can't satisfy the check below.
    why.clear();
    EXPECT_FALSE(IsLabelRecordSound(r, 640, 480, &why));
    EXPECT_FALSE(why.empty());
  }
}

TEST(LabelRecords, TheBlockHoldsTheRegionsThenThirteenRecords) {
  // Stops the test here on null, before the pointer arithmetic below.
  ASSERT_NE(LabelBlock(), nullptr);
  sLabelStateRecord r = SoundRecord();
  WriteLabelRecord(2, r);
  // Literal offsets pin the layout: record 2 starts at byte 64 + 272 = 336, even if reader and
  // writer agree on another place.
  EXPECT_EQ(std::memcmp(LabelBlock() + 64 + 2 * 136, &r, sizeof(r)), 0);
  FreeLabelRecord(2);
  const sLabelStateRecord freed = ReadLabelRecord(2);
  EXPECT_EQ(freed.inUse, 0);
  EXPECT_STREQ(freed.text, "Note");  // the rest stays
  // Records outside 0-12 are neither read nor written.
  WriteLabelRecord(13, r);
  // The record just written has inUse 1, so reading 0 shows that it didn't come back.
  EXPECT_EQ(ReadLabelRecord(13).inUse, 0);
  EXPECT_EQ(ReadLabelRecord(-1).inUse, 0);
  const sLabelRegionRecord regions[kLabelRegionCount] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {}, {}};
  WriteLabelRegions(regions);
  sLabelRegionRecord back[kLabelRegionCount];
  ReadLabelRegions(back);
  // Taken from the second region, so the spacing between regions is tested as well as the field
  // order.
  EXPECT_EQ(back[1].right, 7);
  // The block outlives the test, so the regions and the text left in record 2 are wiped.
  std::memset(LabelBlock(), 0, kLabelBlockSize);
}

}  // namespace annotation_records_test
