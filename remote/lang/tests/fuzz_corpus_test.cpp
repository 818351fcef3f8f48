// Replays the fuzz target's seed corpus: each input that once found a fault, or reaches a part
// of the scanner and parser worth keeping covered, runs through a session here as well.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/pxl_fuzz_input.h"

namespace {

TEST(FuzzCorpus, EverySeedRunsToTheEndOfItsInput) {
  std::filesystem::path dir = PXL_FUZZ_CORPUS;
  ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir;
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
    SCOPED_TRACE(entry.path().filename().string());
    pxl_fuzz::RunOne(data.data(), data.size());
    ++count;
  }
  EXPECT_GT(count, 10);
}

TEST(FuzzCorpus, SeedsGiveTheirReplies) {
  auto run = [](const std::string& text) {
    std::string input = std::string(1, '\0') + text;
    return pxl_fuzz::RunOne(reinterpret_cast<const uint8_t*>(input.data()), input.size());
  };
  EXPECT_EQ(run("*IDN?\n"), "VANTOR,TEST-TREE,0,1.00\n");
  EXPECT_EQ(run(":STR?;*IDN?\n"), "#0abc\n");
}

}  // namespace
