/*
 * Write and Note print a line under a shared prefix, then both hand it to Keep, which appends it
 * to a deque. Readers copy or search that deque under the same lock.
 */
#include "sim/model_log.h"

#include <cstdio>

#include "drivers/framework/ktrace.h"

namespace sim {

constexpr const char* kModelLogPrefix = "sim: ";

void cModelLog::Write(std::string line) {
  std::fprintf(stderr, "%s%s\n", kModelLogPrefix, line.c_str());
  Keep(std::move(line));
}

void cModelLog::Note(std::string line) {
  kfw::DebugPrint(kModelLogPrefix + line + "\n");
  Keep(std::move(line));
}

void cModelLog::Keep(std::string line) {
  std::lock_guard<std::mutex> hold(lock_);
  // The line goes in first and the oldest is dropped after, so a 65th line pushes out the first.
  lines_.push_back(std::move(line));
  while (lines_.size() > kKeep) lines_.pop_front();
}

std::vector<std::string> cModelLog::Lines() const {
  std::lock_guard<std::mutex> hold(lock_);
  return {lines_.begin(), lines_.end()};
}

bool cModelLog::Contains(const std::string& text) const {
  std::lock_guard<std::mutex> hold(lock_);
  for (const std::string& l : lines_)
    if (l.find(text) != std::string::npos) return true;
  return false;
}

void cModelLog::Clear() {
  std::lock_guard<std::mutex> hold(lock_);
  lines_.clear();
}

}  // namespace sim
