// What the simulated boards refuse (a read-out outside its segment, a DMA address that resolves
// to nothing, a mode they do not serve): the last few lines, kept for tests and the debug
// presenter, and written to the standard error.
#pragma once
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace sim {

class cModelLog {
 public:
  static constexpr size_t kKeep = 64;
  void Write(std::string line);
  // A note of the model's state (not a refusal): kept like a written line, and shown on the
  // drivers' debug print, which a normal start does not show.
  void Note(std::string line);
  std::vector<std::string> Lines() const;
  // True when a kept line contains `text`.
  bool Contains(const std::string& text) const;
  void Clear();

 private:
  void Keep(std::string line);
  mutable std::mutex lock_;
  std::deque<std::string> lines_;
};

}  // namespace sim
