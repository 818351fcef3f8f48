// The setup as one block of the command language: the command and response forms with their
// definite-length header, a block read back through a string session, and the arguments refused
// before anything is read.
#include "remote/commands/setup_block.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "remote/lang/pxl_memmgr.h"
#include "remote/lang/pxl_parser.h"
#include "remote/lang/pxl_scan.h"
#include "remote/lang/pxl_stream.h"

namespace setup_block_test {

// Tests writing and reading a setup as one length-prefixed block, with the fixture giving each
// test a fresh stream, output buffer and arena. Writers send bytes through the stream into the
// output buffer, and the tests compare what the stream counts as written. The reader takes its
// bytes from an input buffer set on the same stream and returns them in a buffer of its result.
// The block length counts one revision byte ahead of the image, so 20584 image bytes are announced
// as 20585.
constexpr int32_t kSetupImageBytes = 20584;

class SetupBlock : public ::testing::Test {
 protected:
  void SetUp() override {
    mm = pxl_create_memmgr(0, 0, 0, 0);
    stream = strdrv_open(mm);
    ASSERT_NE(stream, nullptr);
    // Sized before its address is handed to the stream, since a later reallocation would leave the
    // stream with a stale pointer. The 64 spare bytes cover the header text and the revision byte.
    out.assign(kSetupImageBytes + 64, '\0');
    strdrv_set_output_buffer(stream, out.data(), static_cast<int32_t>(out.size()));
    pxl_arena_init(&arena, arenaBytes.data(), arenaBytes.size());
  }
  // The stream was opened on the memory manager, so it is closed before the manager is destroyed.
  void TearDown() override {
    stream->ops->close(stream);
    mm->destroy(mm);
  }
  // Cuts by the stream's count, not at a zero byte, because the image itself contains zeros.
  std::string Written() { return out.substr(0, static_cast<size_t>(strdrv_output_count(stream))); }

  pxl_memmgr* mm = nullptr;
  strdrv_stream* stream = nullptr;
  std::string out;
  std::vector<uint8_t> arenaBytes = std::vector<uint8_t>(kSetupImageBytes + 1024);
  sPxlArena arena{};
};

TEST_F(SetupBlock, TheCommandFormCarriesTheRevisionByteAndTheImage) {
  std::vector<uint8_t> image(kSetupImageBytes);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 7);
  ASSERT_EQ(WriteSetupBlockCommand(stream, {0, nullptr, kSetupImageBytes, image.data()}), PXL_OK);
  const std::string w = Written();
  const std::string head = ":SYST:SET #520585";
  ASSERT_EQ(w.size(), head.size() + 1 + image.size());
  EXPECT_EQ(w.substr(0, head.size()), head);
  EXPECT_EQ(static_cast<uint8_t>(w[head.size()]), kSetupBlockRevision);
  EXPECT_EQ(w.compare(head.size() + 1, image.size(),
                      std::string(image.begin(), image.end())), 0);
}

TEST_F(SetupBlock, TheResponseFormWritesItsHeaderTextOnlyWhenItHasOne) {
  const uint8_t data[3] = {1, 2, 3};
  struct Case {
    const char* header;
    // The digit 4 counts the revision byte, 0x0b, plus three data bytes. The whole block is 7
    // bytes, or 21 after the 14-character header text.
    std::string expected;
  } cases[] = {
      {"", std::string("#14\x0b\x01\x02\x03", 7)},
      {":SYSTEM:SETUP ", std::string(":SYSTEM:SETUP #14\x0b\x01\x02\x03", 21)},
  };
  for (const Case& c : cases) {
    // Setting the buffer again restarts the output count, so each case is compared alone.
    strdrv_set_output_buffer(stream, out.data(), static_cast<int32_t>(out.size()));
    const sSetupBlockResponse r{static_cast<int32_t>(std::char_traits<char>::length(c.header)),
                                c.header, 3, data};
    ASSERT_EQ(WriteSetupBlockResponse(stream, r), PXL_OK);
    EXPECT_EQ(Written(), c.expected) << c.header;
  }
}

TEST_F(SetupBlock, APayloadTooLongForANineDigitHeaderWritesNothing) {
  const uint8_t data[1] = {0};
  // With the revision byte the length becomes 1000000000, ten digits, which a single digit-count
  // character cannot announce. The data is one byte long, so the refusal must come before the
  // payload is touched.
  EXPECT_EQ(WriteSetupBlockCommand(stream, {0, nullptr, 999999999, data}), PXL_ERR_BLOCK_LENGTH);
  EXPECT_EQ(Written(), "");
}

TEST_F(SetupBlock, ABlockWrittenAndReadBackGivesTheSameBytes) {
  std::vector<uint8_t> image(kSetupImageBytes);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(255 - i % 251);
  ASSERT_EQ(WriteSetupBlockResponse(stream, {0, nullptr, kSetupImageBytes, image.data()}), PXL_OK);
  const std::string w = Written();
  // The argument is what follows the header: the revision byte and the image.
  const std::string payload = w.substr(std::string("#520585").size());
  strdrv_set_input_buffer(stream, payload.data(), static_cast<int32_t>(payload.size()));
  sSetupBlockResult r{};
  ASSERT_EQ(ReadSetupBlockArgument({kSetupImageBytes + 1, 0}, &r, stream, &arena), PXL_OK);
  EXPECT_EQ(r.zero, 0);
  ASSERT_EQ(r.bytesRead, kSetupImageBytes + 1);
  EXPECT_EQ(r.buffer[0], kSetupBlockRevision);
  EXPECT_EQ(std::vector<uint8_t>(r.buffer + 1, r.buffer + r.bytesRead), image);
}

TEST_F(SetupBlock, RefusedArgumentsReadNothing) {
  const std::string input = "abcdef";
  struct Case {
    const char* what;
    sSetupBlockArgument argument;
    size_t arenaSize;
    pxl_status status;
    int32_t left;  // bytes of the input still unread
  } cases[] = {
      {"flagged", {4, 1}, 1024, PXL_ERR_BAD_BLOCK, 6},
      {"no room", {4, 0}, 2, PXL_ERR_TOO_MUCH_DATA, 6},
      {"input too short", {8, 0}, 1024, PXL_ERR_BLOCK_LENGTH, 0},
      {"exact", {6, 0}, 1024, PXL_OK, 0},
  };
  for (const Case& c : cases) {
    strdrv_set_input_buffer(stream, input.data(), static_cast<int32_t>(input.size()));
    pxl_arena_init(&arena, arenaBytes.data(), c.arenaSize);
    sSetupBlockResult r{-1, -1, nullptr};
    EXPECT_EQ(ReadSetupBlockArgument(c.argument, &r, stream, &arena), c.status) << c.what;
    EXPECT_EQ(stream->in_left, c.left) << c.what;
    if (c.status != PXL_OK) EXPECT_EQ(r.buffer, nullptr) << c.what;
  }
}

}  // namespace setup_block_test
