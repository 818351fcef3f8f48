// A window template that notes what the horizontal apply asks of it and answers with a fixed
// depth, rate and depth limit.
#pragma once
#include <cstdint>

#include "acquisition/window_template.h"

namespace settings_test {

struct RecordingTemplate : cWindowTemplate {
  bool Configure(int32_t& window, const sWindowRequest& r, int32_t* depth, float* rate,
                 int32_t* maxDepth, int32_t) override {
    seenWindow = window;
    seen = r;
    *depth = 65536;
    *rate = 2e8f;
    *maxDepth = 1 << 20;
    return true;
  }
  int32_t seenWindow = -1;
  sWindowRequest seen{};
};

}  // namespace settings_test
