// sim-control: the simulated world changed from outside the instrument, by tests and people,
// through a Unix socket VANTOR_ROOT/run/sim.sock (the `vantor-sim` command speaks it). Only the
// user can reach it: the folder run/ is the user's with mode 0700 (a run/ of someone else's, or
// that is no folder, is refused), the socket is 0600, and a peer of another user id is turned
// away. It is never a network socket, and it changes only the simulated world, never the
// instrument's settings or files.
//
// One request a connection: a line of words (at most 4096 bytes), answered by "ok ..." or
// "error <why>" and a line feed:
//
//   set <ch1-ch4> key=value ...   that input's signal (sim/signal_source.h), all or nothing;
//                                 answers the input's settings
//   plug <ch1-ch4> <probe>        plugs a probe (none, 1:1, 10:1, smart or id:<n>) into the
//                                 input; its attenuation divides the input's signal
//   unplug <ch1-ch4>              removes the input's probe
//   key <word>                    a front-panel word (0-0xFFFF, decimal or 0x hex)
//   leds                          the 43 LEDs as 0s and 1s, LED 0 first
//   screen                        the screen: "ok png <bytes>", then the PNG's bytes
//   advance <ms>                  moves the virtual clock (only when the platform runs on one)
//   reset-profile                 the simulated instrument's lasting state back to the factory's
//
// A client that sends nothing, too much or no line feed within two seconds is dropped; nothing a
// client sends can stop or hang the server.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace plat::clock {
class VirtualClock;
}

namespace sim {

class ScopeDevice;

class cSimControl {
 public:
  static constexpr size_t kMaxRequest = 4096;
  static constexpr int kClientTimeoutMs = 2000;
  static constexpr uint64_t kMaxAdvanceMs = 86'400'000;  // a day

  // The socket in `runFolder`, served on a thread of its own. Null with `error` set when the
  // folder or the socket cannot be had (or another instrument serves the socket).
  static std::unique_ptr<cSimControl> Start(const std::string& runFolder,
                                            std::shared_ptr<ScopeDevice> device,
                                            std::string& error);
  ~cSimControl();  // stops serving and removes the socket
  cSimControl(const cSimControl&) = delete;
  cSimControl& operator=(const cSimControl&) = delete;

  // The virtual clock `advance` moves (null: none, the request is refused).
  void SetVirtualClock(plat::clock::VirtualClock* clock) { clock_ = clock; }
  // One request line and its reply line (without the line feed); `payload` receives what follows
  // the reply (the screen's PNG).
  std::string Handle(const std::string& line, std::vector<uint8_t>& payload);
  const std::string& SocketPath() const { return path_; }

 private:
  cSimControl(std::shared_ptr<ScopeDevice> device, std::string path, int listener, int wake);
  void Serve();
  void Client(int fd);
  std::string Set(const std::vector<std::string>& words);
  std::string Plug(int32_t input, const std::string& probe);

  std::shared_ptr<ScopeDevice> device_;
  std::string path_;
  int listener_;
  int wake_;
  std::atomic<plat::clock::VirtualClock*> clock_{nullptr};
  std::thread thread_;
};

}  // namespace sim
