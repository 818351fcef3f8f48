// Tests that make a main frame: the instrument remembers a mouse once it saw one, which would
// change the interface every later frame of the process starts in. While this object lives no
// mouse is reported.
#pragma once
#include <string>

#include "platform/os/config.h"

namespace dialog_test {

class NoMouseLatch {
 public:
  NoMouseLatch() : previous_(plat::config::Get(kKey, "1")) { plat::config::Set(kKey, "0"); }
  ~NoMouseLatch() { plat::config::Set(kKey, previous_); }
  NoMouseLatch(const NoMouseLatch&) = delete;
  NoMouseLatch& operator=(const NoMouseLatch&) = delete;

 private:
  static constexpr const char* kKey = "system.mouse_present";
  std::string previous_;
};

}  // namespace dialog_test
