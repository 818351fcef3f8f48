// What the companion programs' tests share: an instrument peer on loopback that answers each
// received line as the test scripts it (the control-port query, "*OPC?" and device clears
// answered as the instrument does), and the programs run as processes.
#pragma once
#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tool_test {

// The answer to a received line (without its line feed): the bytes to send back, or none;
// kCloseConnection closes the connection instead.
using Answer = std::function<std::optional<std::string>(const std::string& line)>;

inline const std::string kCloseConnection = "\x04close";

class cScriptedPeer {
 public:
  explicit cScriptedPeer(Answer answer);
  ~cScriptedPeer();
  uint16_t port() const { return port_; }
  // The lines received on the data connection, in order (the control-port query included).
  std::vector<std::string> Lines();
  // The lines received on the control connection.
  std::vector<std::string> ControlLines();
  // Waits (bounded) until `count` data lines have arrived.
  bool WaitLines(size_t count);

 private:
  void Serve();
  int listener_ = -1;
  int controlListener_ = -1;
  uint16_t port_ = 0;
  uint16_t controlPort_ = 0;
  Answer answer_;
  std::atomic<bool> stop_{false};
  std::mutex lock_;
  std::vector<std::string> lines_;
  std::vector<std::string> controlLines_;
  std::thread thread_;
};

// The reply of a peer to "*opc?" and the control-port query only.
std::optional<std::string> OpcOnly(const std::string& line);

struct sRun {
  int exitCode = -1;
  std::string output;  // standard output and error
};
// Runs a program of the tools folder to its end (killed after a bound), headless.
sRun RunTool(const std::string& program, const std::vector<std::string>& args);

// A started program whose output can be watched and which can be interrupted.
class cRunningTool {
 public:
  cRunningTool(const std::string& program, const std::vector<std::string>& args);
  ~cRunningTool();
  // Waits until the output holds `text`, for at most `boundMs` (negative: the watchdog's bound).
  bool WaitOutput(const std::string& text, int boundMs = -1);
  void Interrupt();
  sRun Finish();

 private:
  void Drain(int waitMs);
  pid_t pid_ = -1;
  int out_ = -1;
  std::string output_;
};

// Writes the platform.conf of the current root so that "lan[127.0.0.1]" reaches `port`.
void PointSocketPortAt(uint16_t port);

}  // namespace tool_test
