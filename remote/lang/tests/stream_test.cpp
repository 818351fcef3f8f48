/*
 * Checks the memory manager and the string stream built on it. The fixture opens one stream
 * without buffers; each test then sets an input or output buffer, in bytes or 16-bit units, and
 * drives it through the pxl_ helpers, the ops table or the stream's own members. These all work on
 * the same cursor and output count, so calls can be mixed and their order matters. Setting a new
 * buffer starts reading or counting afresh.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "remote/lang/pxl_memmgr.h"
#include "remote/lang/pxl_stream.h"

namespace {

class StringStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mm = pxl_create_memmgr(0, 0, 0, 0);
    ASSERT_NE(mm, nullptr);
    s = strdrv_open(mm);
    ASSERT_NE(s, nullptr);
  }
  void TearDown() override {
    s->ops->close(s);
    mm->destroy(mm);
  }
  pxl_memmgr* mm = nullptr;
  strdrv_stream* s = nullptr;
};

TEST(MemoryManager, AllocatesZeroedAndRefusesOverflow) {
  pxl_memmgr* mm = pxl_create_memmgr(0, 0, 0, 0);
  ASSERT_NE(mm, nullptr);
  EXPECT_EQ(mm->version(mm), 0);
  auto* p = static_cast<unsigned char*>(mm->allocate(mm, 64));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(p[i], 0);
  mm->release(mm, p);
  // The product of the two sizes does not fit a size_t, so the request has to fail instead of
  // returning a block of some other size.
  EXPECT_EQ(mm->allocate_zeroed(mm, SIZE_MAX / 2, 4), nullptr);
  mm->reserved6(mm);
  EXPECT_EQ(mm->reserved7(mm), 0);
  EXPECT_EQ(mm->reserved8(mm), 0);
  mm->destroy(mm);
}

TEST(MemoryManager, StringStreamNeedsAManager) { EXPECT_EQ(strdrv_open(nullptr), nullptr); }

TEST_F(StringStreamTest, EmptyStreamGivesEofAndWritesNothing) {
  EXPECT_EQ(pxl_get_char(s), PXL_CODE_EOF);
  EXPECT_EQ(pxl_put_char(s, 'A'), 0);  // no output buffer: dropped
  EXPECT_EQ(s->output_count(s), 0);
  strdrv_set_input_text(s, "");
  EXPECT_EQ(pxl_get_char(s), PXL_CODE_EOF);
}

TEST_F(StringStreamTest, ReadsHighBytesAsDataAndPushesBackOnce) {
  // Where char is signed, the last two are negative. They must arrive as 0x80 and 0xff, because a
  // sign-extended value would no longer be a byte code.
  const char in[] = {'A', '\x80', '\xff'};
  s->set_input_buffer(s, in, 3);
  EXPECT_EQ(pxl_get_char(s), 'A');
  EXPECT_EQ(pxl_get_char(s), 0x80);
  pxl_unget_char(s);
  EXPECT_EQ(pxl_get_char(s), 0x80);
  EXPECT_EQ(pxl_get_char(s), 0xff);
  // Push back after the last unit: that unit comes again.
  pxl_unget_char(s);
  EXPECT_EQ(pxl_get_char(s), 0xff);
  // Push back after 262: 262 comes again, not the last character.
  EXPECT_EQ(pxl_get_char(s), PXL_CODE_EOF);
  pxl_unget_char(s);
  EXPECT_EQ(pxl_get_char(s), PXL_CODE_EOF);
  // A second push back without a read in between does not move the cursor further back.
  s->set_input_text(s, "XY");
  EXPECT_EQ(pxl_get_char(s), 'X');
  pxl_unget_char(s);
  pxl_unget_char(s);
  EXPECT_EQ(pxl_get_char(s), 'X');
  EXPECT_EQ(pxl_get_char(s), 'Y');
}

TEST_F(StringStreamTest, GetBlockIsCutToTheInputLeft) {
  s->set_input_text(s, "#15HELLO");
  uint8_t buf[16] = {};
  EXPECT_EQ(pxl_get_char(s), '#');
  // The block read goes on from the cursor that pxl_get_char left after "#". Asking for 100 with
  // five bytes left returns 5, and at the end 0, without an error.
  EXPECT_EQ(s->ops->getBlock(s, buf, 2), 2);
  EXPECT_EQ(std::memcmp(buf, "15", 2), 0);
  EXPECT_EQ(s->ops->getBlock(s, buf, 100), 5);
  EXPECT_EQ(std::memcmp(buf, "HELLO", 5), 0);
  EXPECT_EQ(s->ops->getBlock(s, buf, 1), 0);
  EXPECT_EQ(pxl_get_char(s), PXL_CODE_EOF);
}

TEST_F(StringStreamTest, OutputIsCutToSizeMinusOneAndStaysTerminated) {
  char out[8];
  std::memset(out, 'x', sizeof out);
  // Size 6 leaves room for five characters and the zero. After "a" only "bcde" of the block fits,
  // and "z" is dropped; the count gives what was stored, not what was offered.
  s->set_output_buffer(s, out, 6);
  EXPECT_EQ(out[0], '\0');
  pxl_put_char(s, 'a');
  pxl_put_block(s, "bcdefgh", 7);
  pxl_put_char(s, 'z');
  EXPECT_STREQ(out, "abcde");
  EXPECT_EQ(s->output_count(s), 5);
  EXPECT_EQ(out[6], 'x');  // nothing written past the buffer
  // END is stored by its low bits, as a zero unit.
  s->set_output_buffer(s, out, 8);
  // The code takes one byte in the output and counts as one unit, hence a count of 2.
  pxl_put_char(s, 'q');
  pxl_put_char(s, PXL_CODE_NL_END);
  EXPECT_EQ(s->output_count(s), 2);
  EXPECT_EQ(out[0], 'q');
  EXPECT_EQ(out[1], '\x01');  // 257 & 0xff
  EXPECT_EQ(out[2], '\0');
}

TEST_F(StringStreamTest, WideModeUsesSixteenBitUnits) {
  const uint16_t in[] = {0x41, 0x1234, 0};
  // Without a length the text ends at the zero unit, which is not delivered as data.
  s->set_input_text_w(s, in);
  EXPECT_EQ(pxl_get_char(s), 0x41);
  EXPECT_EQ(pxl_get_char(s), 0x1234);
  EXPECT_EQ(pxl_get_char(s), PXL_CODE_EOF);
  uint16_t out[4] = {9, 9, 9, 9};
  // The size is in units: four hold three characters and the zero, so only the "x" of "xyz" still
  // fits. The byte 0xfe is widened without its sign.
  s->set_output_buffer_w(s, out, 4);
  pxl_put_char(s, 0x1234);
  pxl_put_block(s, "\xfe", 1);
  pxl_put_block(s, "xyz", 3);
  EXPECT_EQ(out[0], 0x1234);
  EXPECT_EQ(out[1], 0xfe);
  EXPECT_EQ(out[2], 'x');
  EXPECT_EQ(out[3], 0);
  EXPECT_EQ(s->output_count(s), 3);
  // A block read stops at a bus code: END is no data byte.
  const uint16_t block[] = {'a', 'b', 257, 'c'};
  s->set_input_buffer_w(s, block, 4);
  uint8_t got[8] = {};
  EXPECT_EQ(s->ops->getBlock(s, got, 8), 2);
  // The code that stopped the block read is still in the stream for the next single read.
  EXPECT_EQ(pxl_get_char(s), 257);
}

int32_t record_call(intptr_t user) {
  *reinterpret_cast<int*>(user) += 1;
  // A value other than zero shows that putCall hands back the function's result.
  return 7;
}

// putCall is the exception: it runs the function at once. The status bytes set below are not kept
// and read back as 0.
TEST_F(StringStreamTest, OtherOperationsDoNothing) {
  int called = 0;
  EXPECT_EQ(s->ops->putCall(s, record_call, reinterpret_cast<intptr_t>(&called)), 7);
  EXPECT_EQ(called, 1);
  EXPECT_EQ(s->ops->putWait(s), 0);
  EXPECT_EQ(pxl_stream_control(s, ioc_eof_terminate), 0);
  EXPECT_EQ(pxl_stream_status(s, ios_inbuff_count), 0);
  s->ops->spollSet(s, 0x10);
  EXPECT_EQ(s->ops->spollRead(s), 0);
  s->ops->spollEnSet(s, 0x10);
  EXPECT_EQ(s->ops->spollEnRead(s), 0);
  // The stream carries its own copy of this pointer, so a read can skip the ops table; both must
  // name the same function.
  EXPECT_EQ(s->getChar, s->ops->getChar);
}

}  // namespace
