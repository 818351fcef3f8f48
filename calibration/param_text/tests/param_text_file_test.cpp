// The parameter text file: the line of every kind as written, what each read takes back, and the
// lines a read refuses (no number, too long, past the end), which leave the values unchanged and
// never fill a name past its buffer.
#include "calibration/param_text/param_text_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "testing/temp_root.h"

namespace {

// The same file under two names: kPath is what the class opens, kHostPath is where the test root
// writes and reads it.
constexpr char kPath[] = "C:\\p.txt";
constexpr char kHostPath[] = "drives/c/p.txt";

class ParamTextFile : public vantor::testing::TempRootTest {
 protected:
  void SetUp() override { root.WriteFile("drives/c/.keep", ""); }
};

// Each case opens the file for writing again, which empties it, so the file holds that case's
// output alone.
TEST_F(ParamTextFile, EveryKindOfLineAsWritten) {
  struct Case {
    const char* what;
    void (*write)(cParamTextFile&);
    const char* line;
  };
  // The expected lines spell out the padding: "-5" follows 10 spaces to fill 12 columns, and
  // "1e-012" follows 19 to fill 25. Text mode turns each '\n' into "\r\n", also the one inside the
  // heading; the line end itself is added in the comparison.
  const Case cases[] = {
      {"int", [](cParamTextFile& f) { f.WriteInt("(a) int", -5); }, "          -5     (a) int"},
      {"unsigned", [](cParamTextFile& f) { f.WriteUnsigned("u", 4000000000u); },
       "  4000000000     u"},
      {"hex zero is a lone 0", [](cParamTextFile& f) { f.WriteHex("h0", 0); },
       "           0     h0"},
      {"hex", [](cParamTextFile& f) { f.WriteHex("h", 0x1F); }, "        0x1f     h"},
      {"bits, highest first", [](cParamTextFile& f) { f.WriteBits("b", 0x5, 4); },
       "        0101     b"},
      {"string", [](cParamTextFile& f) { f.WriteString("s", "110"); }, "         110     s"},
      {"float, six digits", [](cParamTextFile& f) { f.WriteFloat("f", 3.14159274f); },
       "     3.14159     f"},
      {"double, with the run-time's three exponent digits",
       [](cParamTextFile& f) { f.WriteDouble("d", 1e-12); }, "                   1e-012     d"},
      {"free text", [](cParamTextFile& f) { f.WriteLine("\n** Head **"); }, "\r\n** Head **"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    cParamTextFile f;
    ASSERT_TRUE(f.Open(kPath, true));
    c.write(f);
    // Closed before the comparison, so that buffered output has reached the file.
    f.Close();
    EXPECT_EQ(root.ReadFile(kHostPath), std::string(c.line) + "\r\n");
  }
}

// The reads must follow the order of the writes, because a name is returned but never used to find
// a line.
TEST_F(ParamTextFile, WhatIsWrittenReadsBack) {
  {
    cParamTextFile f;
    ASSERT_TRUE(f.Open(kPath, true));
    // The leading '\n' makes this two lines, a blank one and the heading, hence the two SkipLine
    // calls below.
    f.WriteLine("\nheading");
    f.WriteInt("i", -123);
    f.WriteUnsigned("u", 7u);
    f.WriteHex("h0", 0);
    f.WriteHex("h", 0xABCDu);
    // 0x2D in 8 bits is written as 00101101.
    f.WriteBits("b", 0x2Du, 8);
    f.WriteString("s", "1101");
    f.WriteFloat("f", 3.14159274f);
    f.WriteDouble("d", 2.5e-7);
  }
  // The writer's scope has ended by now, and its destructor closed the file.
  cParamTextFile f;
  ASSERT_TRUE(f.Open(kPath, false));
  char name[16] = {};
  f.SkipLine();
  f.SkipLine();
  int32_t i = 0;
  // h0 starts at a value other than 0 so that reading a zero shows.
  uint32_t u = 0, h0 = 99, h = 0, b = 0;
  char s[8] = {};
  float x = 0;
  double d = 0;
  EXPECT_EQ(f.ReadInt(&i, name, sizeof name), 2);
  EXPECT_STREQ(name, "i");
  EXPECT_EQ(f.ReadUnsigned(&u, name, sizeof name), 2);
  EXPECT_EQ(f.ReadHex(&h0, name, sizeof name), 2);
  EXPECT_EQ(f.ReadHex(&h, name, sizeof name), 2);
  EXPECT_EQ(f.ReadBits(&b, name, sizeof name), 2);
  EXPECT_EQ(f.ReadString(s, sizeof s, name, sizeof name), 2);
  EXPECT_EQ(f.ReadFloat(&x, name, sizeof name), 2);
  EXPECT_EQ(f.ReadDouble(&d, name, sizeof name), 2);
  EXPECT_EQ(i, -123);
  EXPECT_EQ(u, 7u);
  EXPECT_EQ(h0, 0u);
  EXPECT_EQ(h, 0xABCDu);
  EXPECT_EQ(b, 0x2Du);
  EXPECT_STREQ(s, "1101");
  // The file holds 3.14159, so the digits beyond it are lost and the result is compared with the
  // shorter literal.
  EXPECT_EQ(x, 3.14159f) << "six significant digits";
  EXPECT_DOUBLE_EQ(d, 2.5e-7);
  // Eight value lines were written and eight have been read, so this read meets the end of the
  // file.
  int32_t past = 17;
  EXPECT_EQ(f.ReadInt(&past, name, sizeof name), 0);
  EXPECT_EQ(past, 17) << "a read past the end changes nothing";
}

// A line without a number, an over-long line and a long name: the values stay, the name is cut
// to its buffer, and the lines after them load.
TEST_F(ParamTextFile, BadLinesLeaveTheValuesAndTheRestLoads) {
  const std::string tooLong(300, '7');
  // One line for each read below, in the same order; the 300 digits exceed the limit of 254 and
  // the last line has no name.
  root.WriteFile(kHostPath, "   abc     no number\n" + tooLong + "     long\n" +
                                "   12     " + std::string(100, 'N') + "\n" +
                                "0x10     h\n" + "   x1x     b\n" + "   5\n");
  cParamTextFile f;
  ASSERT_TRUE(f.Open(kPath, false));
  char name[8];
  std::memset(name, 0, sizeof name);
  int32_t a = 1, b = 2, c = 3, last = 4;
  uint32_t h = 0, bits = 0;
  // %d stops at the 'a' before converting anything, so the count is 0 although the line has words
  // that could pass for a name.
  EXPECT_EQ(f.ReadInt(&a, name, sizeof name), 0);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(f.ReadInt(&b, name, sizeof name), 0);
  EXPECT_EQ(b, 2) << "a line over 254 characters is refused whole";
  // This would fail if any of the over-long line were left behind, since the read would then start
  // inside it. The 8-byte buffer takes 7 of the 100 letters and the terminator.
  EXPECT_EQ(f.ReadInt(&c, name, sizeof name), 2);
  EXPECT_EQ(c, 12);
  EXPECT_STREQ(name, "NNNNNNN") << "the name fills its buffer and no more";
  // Without a buffer the name is skipped and not counted, so 1 is full success here.
  EXPECT_EQ(f.ReadHex(&h, nullptr, 0), 1);
  EXPECT_EQ(h, 0x10u);
  EXPECT_EQ(f.ReadBits(&bits, name, sizeof name), 2);
  // In "x1x" the last 'x' stands at bit 0 and the '1' at bit 1, which gives 2.
  EXPECT_EQ(bits, 0x2u) << "only '1' sets a bit";
  EXPECT_EQ(f.ReadInt(&last, name, sizeof name), 1) << "a value without a name";
  EXPECT_EQ(last, 5);
}

TEST_F(ParamTextFile, AFileThatCannotBeOpenedIsRefused) {
  cParamTextFile f;
  EXPECT_FALSE(f.Open("C:\\no\\such\\folder\\p.txt", false));
  // A null path is refused before any attempt to open it, even for writing.
  EXPECT_FALSE(f.Open(nullptr, true));
  int32_t v = 9;
  // With no file open, a read answers 0 just as it does at the end of a file.
  EXPECT_EQ(f.ReadInt(&v, nullptr, 0), 0);
  EXPECT_EQ(v, 9);
}

}  // namespace
