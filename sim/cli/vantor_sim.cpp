// vantor-sim: changes the simulated world of a running simulated instrument through its
// sim-control socket (VANTOR_ROOT/run/sim.sock).
//
//   vantor-sim set ch1 kind=sine freq=1e3 vpp=1
//   vantor-sim plug ch2 10:1
//   vantor-sim unplug ch2
//   vantor-sim auxout ch3
//   vantor-sim overload ch3     (the Kandor board's input overload)
//   vantor-sim key 0x21
//   vantor-sim leds
//   vantor-sim records          (records completed, and of them forced)
//   vantor-sim screen shot.png
//   vantor-sim advance 100
//   vantor-sim reset-profile
//
// Exit status: 0 when the instrument did it, 1 when it refused (its reason on the standard
// error), 2 when it could not be reached or the command line is wrong.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "sim/sim_control_client.h"

namespace {

constexpr int kDone = 0, kRefused = 1, kFailed = 2;

int Usage() {
  std::fprintf(stderr,
               "usage: vantor-sim set <ch1-ch4> key=value ... | plug <ch1-ch4> <probe> |\n"
               "                  unplug <ch1-ch4> | auxout <ch1-ch4|trig|all|none> |\n"
               "                  cap <ch1-ch4|all|none> | overload <ch1-ch4> |\n"
               "                  key <word> | leds | records | dacs |\n"
               "                  screen <file.png> | advance <ms> | reset-profile\n");
  return kFailed;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  std::vector<std::string> words(argv + 1, argv + argc);
  std::string file;
  if (words[0] == "screen") {
    if (words.size() != 2) return Usage();
    file = words[1];
    words.pop_back();
  }
  std::string line;
  for (const std::string& w : words) {
    if (w.find('\n') != std::string::npos) return Usage();
    line += (line.empty() ? "" : " ") + w;
  }
  std::string reply, error;
  std::vector<uint8_t> payload;
  if (!sim::SimControlRequest(sim::SimControlSocketPath(), line, reply, payload, error)) {
    std::fprintf(stderr, "vantor-sim: %s\n", error.c_str());
    return kFailed;
  }
  if (reply.rfind("error", 0) == 0) {
    std::fprintf(stderr, "vantor-sim: %s\n", reply.c_str());
    return kRefused;
  }
  if (!file.empty()) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(payload.data()),
              static_cast<std::streamsize>(payload.size()));
    if (!out) {
      std::fprintf(stderr, "vantor-sim: %s cannot be written\n", file.c_str());
      return kFailed;
    }
    return kDone;
  }
  // A text payload (the decoded DAC codes) is the answer itself.
  if (reply.rfind("ok text", 0) == 0) {
    std::fwrite(payload.data(), 1, payload.size(), stdout);
    return kDone;
  }
  if (reply.size() > 3) std::printf("%s\n", reply.c_str() + 3);
  return kDone;
}
