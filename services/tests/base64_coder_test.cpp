/*
 * Checks CBase64Coder against known pairs, by round trips over many lengths, and on the input
 * forms the decoder tolerates or refuses. Each case uses a fresh coder, so no result depends on an
 * earlier one.
 */
#include "services/base64_coder.h"

#include <gtest/gtest.h>

#include <string>

namespace base64_coder_test {

TEST(Base64Coder, StandardVectorsBothWays) {
  const struct {
    const char* plain;
    const char* encoded;
  } cases[] = {{"", ""},          {"f", "Zg=="},         {"fo", "Zm8="},
               {"foo", "Zm9v"},   {"foob", "Zm9vYg=="},  {"fooba", "Zm9vYmE="},
               {"foobar", "Zm9vYmFy"}, {"Username:", "VXNlcm5hbWU6"}, {"Password:", "UGFzc3dvcmQ6"}};
  for (const auto& c : cases) {
    CBase64Coder coder;
    coder.Encode(std::string(c.plain));
    EXPECT_EQ(coder.EncodedText(), c.encoded) << c.plain;
    ASSERT_TRUE(coder.Decode(c.encoded)) << c.encoded;
    EXPECT_EQ(coder.DecodedData(), c.plain);
    // The decoded side reads as a zero-terminated text (the login prompts are compared so).
    EXPECT_EQ(coder.DecodedData().c_str()[coder.DecodedLength()], '\0');
  }
}

TEST(Base64Coder, EveryLengthOfEveryByteRoundTrips) {
  for (size_t n = 0; n <= 300; ++n) {
    std::string data(n, '\0');
    // Since 7 shares no factor with 256, any 256 successive positions hold every byte value;
    // adding n shifts the pattern for each length.
    for (size_t i = 0; i < n; ++i) data[i] = static_cast<char>((i * 7 + n) & 0xFF);
    CBase64Coder coder;
    coder.Encode(data);
    // Each started group of three bytes takes four characters: n = 4 gives 6 / 3 * 4 = 8.
    EXPECT_EQ(coder.EncodedLength(), (n + 2) / 3 * 4);
    const std::string text = coder.EncodedText();
    ASSERT_TRUE(coder.Decode(text)) << n;
    EXPECT_EQ(coder.DecodedData(), data) << n;
  }
}

TEST(Base64Coder, LineBreaksAndBlanksAreSkipped) {
  CBase64Coder coder;
  ASSERT_TRUE(coder.Decode("Zm9v\r\nYmFy \t\nZm8="));
  EXPECT_EQ(coder.DecodedData(), "foobarfo");
}

TEST(Base64Coder, UnpaddedLastGroupIsAccepted) {
  CBase64Coder coder;
  ASSERT_TRUE(coder.Decode("Zm8"));
  EXPECT_EQ(coder.DecodedData(), "fo");
}

TEST(Base64Coder, MalformedTextIsRefusedAndLeavesNothingDecoded) {
  // In order: a foreign character, data after padding, padding too early, a lone final character,
  // excess padding, an 8-bit byte, and padding alone.
  for (const char* bad : {"Zm9v!mFy", "Zg==Zm9v", "Z=9v", "Zm9vY", "Zg===", "Zm\x80v", "===="}) {
    CBase64Coder coder;
    coder.Encode(std::string("previous"));
    EXPECT_FALSE(coder.Decode(bad)) << bad;
    EXPECT_EQ(coder.DecodedLength(), 0u) << bad;
  }
}

}  // namespace
