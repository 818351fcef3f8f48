// Cal-factor files of one Ostrel chip: what a file written from the block loads back, and that
// a file of another revision, another first word, a short or a broken file changes nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "calibration/param_text/param_text_file.h"
#include "families/velmar/velmar_cal_block.h"
#include "families/velmar/velmar_cal_factor_file.h"
#include "testing/temp_root.h"

namespace velmar_cal_factor_file_test {

using Velmar::sCalFactorFile;
using Velmar::sVelmarCalBlock;

// The same file seen from two sides: this path is what the code under test opens, and kHostPath is
// where the test finds it below the temporary root.
constexpr const char kPath[] = "C:\\factors.txt";
constexpr const char kHostPath[] = "drives/c/factors.txt";

// Chip data with a different value in every field, so a field read into the wrong place shows.
void FillChip(Velmar::sVelmarVertChanCal& v) {
  for (int32_t d = 0; d < 4; ++d) v.globalGainDac[d] = 10 + d;
  v.globalGainDacSingle = 17;
  for (int32_t s = 0; s < Velmar::kOstrelSlices; ++s) {
    v.sliceDac[s][0] = 100 + s;
    // Negative from slice 1 on, so the sign has to survive the trip through the text.
    v.sliceDac[s][1] = -s;
    // Multiples of 0.5, and of 0.25 for the offset, are exact in binary and short in decimal, so a
    // bytewise comparison after loading is fair.
    for (int32_t b = 0; b < 12; ++b) v.sliceWeights[s].weight[b] = 0.5f * static_cast<float>(b + s);
    v.sliceWeights[s].offset = 0.25f * static_cast<float>(s);
  }
  v.is12Bit = 1;
  // Above 2147483647, the largest signed 32-bit value, so these must be written and parsed as
  // unsigned.
  for (int32_t i = 0; i < 20; ++i) v.mainTimingVern[i] = 3000000000u + static_cast<uint32_t>(i);
  for (int32_t i = 0; i < 80; ++i) v.minorTimingVern[i] = static_cast<uint32_t>(i * 7);
  v.peakingDac[0] = 5;
  v.thermalTail[1] = 6;
  v.termAdj[0] = 7;
  // Runs from 200 to 235: inside a byte but above 127, so treating it as signed would show.
  for (int32_t i = 0; i < 36; ++i) v.bist[i] = static_cast<uint8_t>(200 + i);
}

// `text` with the first line naming `name` given `value` instead.
std::string ReplaceLine(const std::string& text, const char* name, const char* value) {
  const size_t at = text.find(name);
  if (at == std::string::npos) return text;
  // On the first line rfind finds no newline and returns npos; adding 1 wraps to 0, the start of
  // the text. A name that is not found returns the text unchanged, which would then load and fail
  // the test using it.
  const size_t begin = text.rfind('\n', at) + 1;
  return text.substr(0, begin) + value + "     " + text.substr(at);
}

class VelmarCalFactorFile : public vantor::testing::TempRootTest {
 protected:
  VelmarCalFactorFile() : block(std::make_unique<sVelmarCalBlock>()) {
    block->header.rev = 0;
  }
  // Closes the file before returning, so that a following Load or ReadFile sees the complete text.
  int32_t Save(int32_t chip) {
    cParamTextFile f;
    if (!f.Open(kPath, true)) return -1;
    sCalFactorFile{&block->header, &f}.WriteOstrelFactors(chip);
    f.Close();
    return 0;
  }
  // Returns -1 when the file cannot be opened, which keeps that apart from the reader's own 0 for
  // refused contents. A test expecting 0 therefore fails if the file is not there.
  int32_t Load(int32_t chip) {
    cParamTextFile f;
    if (!f.Open(kPath, false)) return -1;
    return sCalFactorFile{&block->header, &f}.ReadOstrelFactors(chip);
  }
  std::unique_ptr<sVelmarCalBlock> block;
};

TEST_F(VelmarCalFactorFile, AChipsFactorsLoadBackIntoTheirChannel) {
  FillChip(block->vert[2]);
  // This field belongs to the channel but not to the chip's data, so the file must not carry it.
  block->vert[2].offsetNull = 1234;
  ASSERT_EQ(Save(2), 0);
  // rfind with position 0 can match only at the start, so this checks that the file begins with
  // the revision line.
  EXPECT_EQ(root.ReadFile(kHostPath).rfind("           0     Cal Factor Rev", 0), 0u);
  const auto saved = std::make_unique<sVelmarCalBlock>(*block);
  std::memset(&block->vert[2], 0, sizeof block->vert[2]);
  EXPECT_EQ(Load(2), 1);
  EXPECT_EQ(block->vert[2].offsetNull, 0) << "only the chip's data";
  // Put back by hand because the load leaves it at 0. The comparison can then cover the whole
  // block, which also shows that the other channels were not touched.
  block->vert[2].offsetNull = 1234;
  EXPECT_EQ(std::memcmp(block.get(), saved.get(), sizeof *block), 0);
}

// Files read from outside: every bad one loads nothing.
TEST_F(VelmarCalFactorFile, BadFilesChangeNothing) {
  FillChip(block->vert[1]);
  ASSERT_EQ(Save(1), 0);
  const std::string good = root.ReadFile(kHostPath);
  const size_t secondLine = good.find('\n') + 1;
  // The start of a line past the halfway point, so the cut file consists of whole, well-formed
  // lines and is refused for being short.
  const size_t middle = good.find('\n', good.size() / 2) + 1;
  struct Case {
    const char* what;
    std::string text;
  };
  // Each text spoils the good file in one way where it can. The binary case gives its length, 11,
  // because the string starts with a zero byte and would otherwise end up empty, repeating the
  // first case.
  const Case cases[] = {
      {"empty", ""},
      {"only the revision line", good.substr(0, secondLine)},
      {"cut in the middle", good.substr(0, middle)},
      {"another revision", "           1     Cal Factor Rev\n" + good.substr(secondLine)},
      {"another first word", "           0     Gain Factor Rev\n" + good.substr(secondLine)},
      {"not a number", good.substr(0, middle) + "   abc   Ostrel: x\n" + good.substr(middle)},
      {"a value without a name", good.substr(0, middle) + "   12\n" + good.substr(middle)},
      {"a weight that is not finite", ReplaceLine(good, "Ostrel: Slice Weight", "nan")},
      {"a BIST byte out of range", ReplaceLine(good, "Ostrel: BIST", "300")},
      {"binary", std::string("\x00\xff\x01garbage\n", 11)},
  };
  // With the channel zeroed, even a few values stored before the reader met the bad line would
  // differ from the copy taken next.
  std::memset(&block->vert[1], 0, sizeof block->vert[1]);
  const auto before = std::make_unique<sVelmarCalBlock>(*block);
  for (const Case& c : cases) {
    root.WriteFile(kHostPath, c.text);
    EXPECT_EQ(Load(1), 0) << c.what;
    EXPECT_EQ(std::memcmp(block.get(), before.get(), sizeof *block), 0) << c.what;
  }
  EXPECT_EQ(Load(7), 0) << "no such chip";
}

}  // namespace velmar_cal_factor_file_test
