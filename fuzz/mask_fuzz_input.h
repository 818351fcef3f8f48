// One input of the mask file fuzz target: the bytes are a mask file's text, parsed into the
// polygon slots with its SETUP block run against a session that records the commands and answers
// nothing, as a user's load does. Shared by fuzz/mask_fuzz.cpp and the mask tests.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "analysis/masks/mask_engine.h"
#include "analysis/masks/mask_file_reader.h"
#include "analysis/masks/mask_neighbours.h"
#include "analysis/masks/mask_setup_runner.h"
#include "settings/mask_polygons.h"

namespace mask_fuzz {

// Takes every command and box, answers none.
class cSinkMaskNeighbours : public cMaskNeighbours {
 public:
  void ShowMessage(int32_t) override {}
  void ShowMessageWith(int32_t, const char*) override {}
  int32_t MessageBox(const std::string&, int32_t) override { return kMaskAnswerOk; }
  std::string ExecuteCommand(const std::string& command) override {
    commands += command;
    return {};
  }
  std::string commands;
};

inline void RunOne(const uint8_t* data, size_t size) {
  InstallMaskNeighbours(std::make_unique<cSinkMaskNeighbours>());
  std::string text(reinterpret_cast<const char*>(data), size);
  LoadMaskFile("C:\\scope\\masks\\fuzz.msk", text, true, false);
  // Every line of the text, classified as a SETUP line.
  std::string lines(reinterpret_cast<const char*>(data), size);
  for (size_t at = 0; at <= lines.size();) {
    const size_t end = lines.find('\n', at);
    (void)ClassifySetupLine(lines.substr(at, end == std::string::npos ? std::string::npos : end - at),
                            (size & 1) != 0);
    if (end == std::string::npos) break;
    at = end + 1;
  }
  ResetMaskTest();
  MaskEngineState() = sMaskEngineState{};
  MaskFileState() = sMaskFileState{};
  InstallMaskNeighbours(nullptr);
}

}  // namespace mask_fuzz
