#include "acquisition/pll_latch.h"

#include <gtest/gtest.h>

#include <vector>

#include "acquisition/serial_out.h"
#include "acquisition/shift_reg.h"

namespace pll_latch_test {

// An output that keeps every image sent, as a number.
struct RecordingOutput : cHWSerialOut {
  int32_t Send(const uint8_t* data, int32_t count, int32_t) override {
    EXPECT_EQ(count, 21);
    uint64_t image = 0;
    for (int32_t i = 0; i < (count + 7) / 8; ++i) image |= uint64_t{data[i]} << (8 * i);
    words.push_back(image);
    return result;
  }
  std::vector<uint64_t> words;
  int32_t result = 1;
};

struct SentWords {
  RecordingOutput out;
  std::vector<uint64_t>& words = out.words;
  cShiftReg reg{21, &out, 0};
};

TEST(PllLatches, BringUpWordsGoOutFunctionThenRThenN) {
  for (uint32_t function : {cPllLatches::kTolviFunctionWord, cPllLatches::kVelmarFunctionWord}) {
    SentWords out;
    cPllLatches pll(out.reg);
    pll.Program(10, 8, 31, function);
    const std::vector<uint64_t> expected = {
        (uint64_t{function} << 2) | 3,
        (10u << 2) | 0,
        (8u << 2) | (31u << 7) | (1u << 20) | 1,
    };
    EXPECT_EQ(out.words, expected) << std::hex << function;
  }
}

TEST(PllLatches, FieldsKeepToTheirBitsAndEachWordIsWhole) {
  SentWords out;
  cPllLatches pll(out.reg);
  // Values wider than their fields are cut to the field, never spill into the neighbours or past
  // the 21 bits of the register.
  pll.Program(0xFFFFFFFF, 0xFF, 0xFFFFF, 0xFFFFFFFF);
  ASSERT_EQ(out.words.size(), 3u);
  EXPECT_EQ(out.words[0], 0x1FFFFFu);  // address 3, 19 data bits
  EXPECT_EQ(out.words[1], 0x1FFFFCu);  // address 0
  EXPECT_EQ(out.words[2], (0x1Fu << 2) | (0x1FFFu << 7) | (1u << 20) | 1);
  // A later smaller R value leaves none of the earlier N latch bits behind.
  pll.Program(1, 0, 0, 0);
  EXPECT_EQ(out.words[4], 1u << 2);
  EXPECT_EQ(out.words[5], (1u << 20) | 1);
}

TEST(PllLatches, WriteAnswersTheSendResult) {
  SentWords sent;
  sent.out.result = 7;
  cPllLatches pll(sent.reg);
  EXPECT_EQ(pll.WriteRCounter(), 7);
  sent.out.result = 0;
  EXPECT_EQ(pll.WriteNCounter(), 0);
}

}  // namespace pll_latch_test
