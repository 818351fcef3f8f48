// An Xvfb server of a test's own (640x480, 24 bits, no TCP). It tells its display number through
// a pipe when it is ready; the server ends with the object.
#pragma once
#include <sys/types.h>

#include <string>

namespace ui::testkit {

class PrivateXServer {
 public:
  PrivateXServer() = default;
  PrivateXServer(const PrivateXServer&) = delete;
  PrivateXServer& operator=(const PrivateXServer&) = delete;
  ~PrivateXServer();

  // False, with the reason in *why (for a skip), when Xvfb is missing or does not come up.
  bool Start(std::string* why);
  const std::string& Display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

}  // namespace ui::testkit
