// Replays the waveform file fuzz target's seeds: each runs through the readers here as well, and
// the seeds made by hand give the answers they were made for.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "files/tests/wfm_test_util.h"
#include "fuzz/wfm_fuzz_input.h"

namespace wfm_fuzz_corpus_test {

TEST(WfmFuzzCorpus, EverySeedGivesItsAnswer) {
  wfmtest::SelectKnownModel();
  const std::map<std::string, int32_t> expected = {
      {"good8", kWfmReadOk},
      {"one_point", kWfmReadOk},
      {"explicit_x", kWfmReadOk},
      {"revision7", kWfmReadOk},
      {"truncated_data", kWfmReadTruncated},
      {"no_marker", kWfmReadNoMarker},
      {"text_csv_header", 0},
      {"text_txt_flat", 0},
      {"text_tsv_long_line", 1},
  };
  std::filesystem::path dir = WFM_FUZZ_CORPUS;
  ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir;
  size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string name = entry.path().filename().string();
    SCOPED_TRACE(name);
    const int32_t answer = wfm_fuzz::RunOne(data.data(), data.size());
    if (auto it = expected.find(name); it != expected.end()) {
      EXPECT_EQ(answer, it->second);
      ++count;
    }
  }
  EXPECT_EQ(count, expected.size());
}

}  // namespace
