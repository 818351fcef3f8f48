// The simulated instrument live over the LAN, as a VISA client meets it: vantor started on the
// simulated Velmar board of a scratch VANTOR_ROOT, its front panel turned through the board's key
// queue, its input signals changed with `vantor-sim`, and its measurements asked for over
// PyVISA's pure-Python backend (or a plain socket client).
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/tests/vantor_process.h"
#include "testing/temp_root.h"

namespace live_remote_test {

using vantor::testing::FreePort;
using vantor::testing::LanClient;
using vantor::testing::MeasuredValue;
using vantor::testing::PythonWithPyVisa;
using vantor::testing::RunCollecting;
using vantor::testing::SimControl;
using vantor::testing::Vantor;

using namespace vantor::testing::panel;

// The converter's 256 codes span the grid's 8 divisions.
constexpr double kCodesOverTheGrid = 256;
double Lsb(double voltsPerDivision) { return 8 * voltsPerDivision / kCodesOverTheGrid; }

// Answers the program gives without a value.
constexpr double kNoValue = 9.99999e37;
// Records a measurement is averaged over, one query after each.
constexpr int kRecordsAveraged = 8;

using vantor::testing::IsMeasuredNumber;
using vantor::testing::SplitFields;

// A PyVISA session with the instrument: one Python process that sends each line it reads to the
// instrument as a query and prints the answer (or "ERROR ..."). Every wait for an answer is
// bounded by a watchdog that only ends a hung test.
class VisaSession {
 public:
  static constexpr int kWatchdogMs = 120000;

  VisaSession(const std::string& python, int port) {
    const std::string script =
        "import sys, pyvisa\n"
        "rm = pyvisa.ResourceManager('@py')\n"
        "scope = rm.open_resource('TCPIP0::127.0.0.1::" + std::to_string(port) + "::SOCKET',\n"
        "                         read_termination='\\n', write_termination='\\n')\n"
        "scope.timeout = 90000\n"
        "for line in sys.stdin:\n"
        "    try:\n"
        "        print(scope.query(line.rstrip('\\n')), flush=True)\n"
        "    except Exception as e:\n"
        "        print('ERROR ' + str(e).replace('\\n', ' '), flush=True)\n";
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0) return;
    if (::pipe2(out, O_CLOEXEC) != 0) {
      ::close(in[0]);
      ::close(in[1]);
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    std::vector<std::string> args = {python, "-c", script};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    to_ = in[1];
    from_ = out[0];
  }
  ~VisaSession() {
    if (to_ >= 0) ::close(to_);  // the script ends at the end of its input
    if (from_ >= 0) ::close(from_);
    if (pid_ > 0) {
      int raw = 0;
      while (::waitpid(pid_, &raw, 0) < 0 && errno == EINTR) {
      }
    }
  }

  // The answer to one query; empty when none came.
  std::string Query(const std::string& query) {
    const std::string line = query + "\n";
    if (to_ < 0 || ::write(to_, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
      return "";
    std::string answer;
    char c = 0;
    for (;;) {
      pollfd p{from_, POLLIN, 0};
      if (::poll(&p, 1, kWatchdogMs) <= 0 || ::read(from_, &c, 1) != 1) return "";
      if (c == '\n') return answer;
      answer.push_back(c);
    }
  }
  // A measurement query's value; NAN when the answer is not a number.
  double Value(const std::string& query) {
    const std::string answer = Query(query);
    last_ = answer;
    return MeasuredValue(answer);
  }
  const std::string& LastAnswer() const { return last_; }

 private:
  pid_t pid_ = -1;
  int to_ = -1, from_ = -1;
  std::string last_;
};

class LiveRemoteTest : public vantor::testing::TempRootTest {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(root.Host("drives/c/scope"));
    port = FreePort();
    ASSERT_GT(port, 0);
    root.WriteFile("platform.conf", vantor::testing::SimProfile(port));
  }

  // `vantor-sim` with `args` on this root; what it printed (empty when it failed).
  static std::string VantorSim(const std::vector<std::string>& args) {
    std::vector<std::string> all = {VANTOR_SIM_BINARY};
    all.insert(all.end(), args.begin(), args.end());
    std::string out;
    return RunCollecting(all, &out) == 0 ? out : "";
  }

  int port = 0;
};

// Turns a knob `steps` times by one step.
bool Turn(SimControl& sim, uint32_t knob, int steps) {
  for (int i = 0; i < std::abs(steps); ++i)
    if (!sim.Key(KnobWord(knob, steps < 0 ? -1 : 1))) return false;
  return true;
}

// The simulated front end's noise (a third of a code rms) moves a single record's extremes by up
// to a few codes; an average over records lies within the measurement's own tolerance.
constexpr double kNoiseCodes = 3;

// The query's value once the instrument answers within `tolerance` and the noise (`spread`) of
// `expected` (the settings and the simulated signal take a few records to arrive), then its mean
// over kRecordsAveraged further records, each answer within the same bound. NAN when it never
// settles.
double SettledMean(VisaSession& visa, SimControl& sim, const std::string& query, double expected,
                   double tolerance, double spread) {
  const double bound = tolerance + spread;
  bool settled = false;
  for (int waited = 0; !settled && waited < SimControl::kWatchdogMs; waited += SimControl::kPollMs) {
    const uint64_t records = sim.Records().completed;
    const double v = visa.Value(query);
    settled = std::isfinite(v) && std::fabs(v - expected) <= bound;
    if (!settled && !sim.WaitForRecords(records + 1)) return NAN;
  }
  if (!settled) return NAN;
  double sum = 0;
  for (int i = 0; i < kRecordsAveraged; ++i) {
    if (!sim.WaitForRecords(sim.Records().completed + 1)) return NAN;
    const double v = visa.Value(query);
    EXPECT_NEAR(v, expected, bound) << query << " answered " << visa.LastAnswer();
    sum += v;
  }
  return sum / kRecordsAveraged;
}

// Channel 1's 1 kHz sine over PyVISA: 1 Vpp at 200 mV/div, then, after `vantor-sim` makes it
// 2 Vpp, 2 Vpp at 500 mV/div (where it stays on the grid), each within 2 % over several records;
// then a DC input of +0.5 V, whose V max and V min average over several records to 0.5 V within
// 1 % and one converter code.
TEST_F(LiveRemoteTest, MeasurementsOfChannelOneOverPyVisa) {
  const std::string python = PythonWithPyVisa();
  if (python.empty()) GTEST_SKIP() << "no python3 with pyvisa and pyvisa_py (python3-pyvisa-py)";
  Vantor v({});
  ASSERT_TRUE(v.WaitRunning()) << v.ErrorText();
  SimControl sim(v);
  ASSERT_TRUE(sim.Reached()) << v.ErrorText();
  ASSERT_TRUE(Turn(sim, kChannel1ScaleKnob, -kScaleStepsTo200mV));
  ASSERT_TRUE(Turn(sim, kHorizontalScaleKnob, -kTimebaseStepsTo200us));
  ASSERT_TRUE(sim.Key(kRunKey));
  ASSERT_TRUE(sim.WaitForRecords(sim.Records().completed + 1)) << v.ErrorText();
  VisaSession visa(python, port);

  struct sStep {
    const char* what;
    std::vector<std::string> sim;  // vantor-sim's arguments, or none
    int scaleSteps;                // channel 1's scale knob
    double voltsPerDivision;
    const char* query;
    double expected, tolerance;
  };
  const double dcTolerance = 0.01 * 0.5 + Lsb(0.2);
  const sStep steps[] = {
      {"1 Vpp at 200 mV/div", {}, 0, 0.2, ":MEAS:VPP? CHAN1", 1.0, 0.02},
      {"2 Vpp at 500 mV/div", {"set", "ch1", "vpp=2"}, +1, 0.5, ":MEAS:VPP? CHAN1", 2.0, 0.04},
      {"DC +0.5 V: V min", {"set", "ch1", "kind=dc", "offset=0.5"}, -1, 0.2, ":MEAS:VMIN? CHAN1",
       0.5, dcTolerance},
      {"DC +0.5 V: V max", {}, 0, 0.2, ":MEAS:VMAX? CHAN1", 0.5, dcTolerance},
  };
  for (const sStep& s : steps) {
    SCOPED_TRACE(s.what);
    if (!s.sim.empty()) {
      ASSERT_EQ(VantorSim(s.sim).rfind("ch1 ", 0), 0u) << s.what;
    }
    ASSERT_TRUE(Turn(sim, kChannel1ScaleKnob, s.scaleSteps));
    const double mean = SettledMean(visa, sim, s.query, s.expected, s.tolerance,
                                    kNoiseCodes * Lsb(s.voltsPerDivision));
    ASSERT_FALSE(std::isnan(mean)) << s.query << " last answered " << visa.LastAnswer() << "\n"
                                   << v.ErrorText();
    EXPECT_NEAR(mean, s.expected, s.tolerance) << s.query;
  }
  v.Signal(SIGTERM);
  EXPECT_EQ(v.Wait(), 0) << v.ErrorText();
}

// A measure-now in the same message as a timebase change, before any record of the new window
// (the first message after the start, while the acquisition has not run yet), and again with the
// instrument running: each is answered with a value near channel 1's 1 Vpp (1 V/div, a few
// converter codes), not after a wait that ends as a failure. The client's watchdog is shorter
// than the acquisition's longest wait, so a stall fails the test.
TEST_F(LiveRemoteTest, AMeasureNowBehindATimebaseChangeIsAnsweredWithAValue) {
  Vantor v({});
  ASSERT_TRUE(v.WaitRunning()) << v.ErrorText();
  LanClient c(port, v);
  ASSERT_TRUE(c.Connected()) << v.ErrorText();
  for (const char* message : {":TIM:SCAL 200E-6;:MEAS:VPP? CHAN1\n", ":RUN;*OPC?\n",
                              ":TIM:SCAL 500E-6;:MEAS:VPP? CHAN1\n"}) {
    ASSERT_TRUE(c.Send(message));
    const std::string answer = c.ReadLine();
    if (std::string(message).find("OPC") != std::string::npos) {
      EXPECT_EQ(answer, "1");
      continue;
    }
    ASSERT_TRUE(IsMeasuredNumber(answer)) << message << " answered \"" << answer << "\"\n"
                                  << v.ErrorText();
    EXPECT_LT(std::stod(answer), kNoValue) << message;
    EXPECT_NEAR(std::stod(answer), 1.0, 0.1) << message;
  }
  v.Signal(SIGTERM);
  EXPECT_EQ(v.Wait(), 0) << v.ErrorText();
}

// Sends `run` (which starts the acquisition), lets two records come and stops; false when a step
// is not answered.
bool RunThenStop(LanClient& c, SimControl& sim, const std::string& run) {
  constexpr uint64_t kRecords = 2;
  if (!c.Send(run + ";*OPC?\n") || c.ReadLine() != "1") return false;
  if (!sim.WaitForRecords(sim.Records().completed + kRecords)) return false;
  return c.Send(":STOP;*OPC?\n") && c.ReadLine() == "1";
}

// After a stop the acquisition memory may hold a later record than the one channel 1 shows (the
// stop aborts the record the chips were writing); a measurement then takes one fresh record
// first. The waveform data must be that same record: the WORD codes sent before ":MEAS:VPP?" are
// the ones sent after it. With `compareExtremes`, their peak-to-peak, scaled by the preamble, is
// also the measured one: the record's own extremes, not a level inside them (a lone extreme
// sample counts).
void CheckStoppedRecord(int port, bool compareExtremes) {
  Vantor v({});
  ASSERT_TRUE(v.WaitRunning()) << v.ErrorText();
  SimControl sim(v);
  ASSERT_TRUE(sim.Reached()) << v.ErrorText();
  LanClient c(port, v);
  ASSERT_TRUE(c.Connected()) << v.ErrorText();
  ASSERT_TRUE(RunThenStop(c, sim, ":RUN"));
  ASSERT_TRUE(c.Send(":WAV:SOUR CHAN1;:WAV:FORM WORD;:WAV:BYT LSBF;:WAV:DATA?\n"));
  const std::string before = c.ReadBlock();
  ASSERT_GT(before.size(), 1000u);
  ASSERT_TRUE(c.Send(":MEAS:VPP? CHAN1\n"));
  const std::string vpp = c.ReadLine();
  ASSERT_TRUE(IsMeasuredNumber(vpp)) << vpp;
  ASSERT_TRUE(c.Send(":WAV:DATA?\n"));
  const std::string after = c.ReadBlock();
  EXPECT_TRUE(before == after) << "the measurement took another record than the one sent";
  ASSERT_TRUE(c.Send(":WAV:PRE?\n"));
  const std::string preamble = c.ReadLine();
  const std::vector<std::string> fields = SplitFields(preamble, ',');
  ASSERT_GT(fields.size(), 8u) << preamble;
  int lo = INT16_MAX, hi = INT16_MIN;
  for (size_t i = 0; i + 1 < after.size(); i += 2) {
    const int code = static_cast<int16_t>(static_cast<uint8_t>(after[i]) |
                                          static_cast<uint8_t>(after[i + 1]) << 8);
    lo = std::min(lo, code);
    hi = std::max(hi, code);
  }
  const double yIncrement = std::stod(fields[7]);
  const double lsb = Lsb(1.0);
  if (compareExtremes) EXPECT_NEAR((hi - lo) * yIncrement, std::stod(vpp), lsb / 2) << preamble;
  v.Signal(SIGTERM);
  EXPECT_EQ(v.Wait(), 0) << v.ErrorText();
}

TEST_F(LiveRemoteTest, WaveformDataAfterAStopIsTheRecordAMeasurementMeasures) {
  CheckStoppedRecord(port, false);
}

// The measurement covers the whole reconstructed record the transfer sends, not the part of it
// as long as the raw record.
TEST_F(LiveRemoteTest, TheMeasuredPeakToPeakIsTheStoppedRecordsOwnExtremes) {
  CheckStoppedRecord(port, true);
}

// A record acquired in peak detect says so: its type is PDETect, the preamble's type code 10 and
// acquisition mode 3, and WORD and ASCii data carry two codes per point; back in real time the
// record is a normal one again, one code per point.
TEST_F(LiveRemoteTest, APeakDetectRecordIsReportedAndSentAsOne) {
  Vantor v({});
  ASSERT_TRUE(v.WaitRunning()) << v.ErrorText();
  SimControl sim(v);
  ASSERT_TRUE(sim.Reached()) << v.ErrorText();
  LanClient c(port, v);
  ASSERT_TRUE(c.Connected()) << v.ErrorText();
  const struct {
    const char* mode;
    const char* type;
    const char* typeCode;
    const char* acquisitionCode;
    size_t codesPerPoint;
  } cases[] = {{"PDET", "PDET", "10", "3", 2}, {"RTIM", "NORM", "7", "0", 1}};
  for (const auto& k : cases) {
    ASSERT_TRUE(RunThenStop(c, sim, std::string(":ACQ:MODE ") + k.mode + ";:RUN"));
    ASSERT_TRUE(c.Send(":WAV:SOUR CHAN1;:WAV:TYPE?\n"));
    EXPECT_EQ(c.ReadLine(), k.type) << k.mode;
    ASSERT_TRUE(c.Send(":WAV:PRE?\n"));
    const std::string preamble = c.ReadLine();
    const std::vector<std::string> fields = SplitFields(preamble, ',');
    ASSERT_GT(fields.size(), 18u) << preamble;
    EXPECT_EQ(fields[1], k.typeCode) << preamble;
    EXPECT_EQ(fields[18], k.acquisitionCode) << preamble;
    const size_t points = std::stoul(fields[2]);
    ASSERT_TRUE(c.Send(":WAV:FORM WORD;:WAV:DATA?\n"));
    EXPECT_EQ(c.ReadBlock().size(), 2 * k.codesPerPoint * points) << k.mode;
    // In ASCii the pairs' first members come in chunks over the whole record, then the second.
    ASSERT_TRUE(c.Send(":WAV:FORM ASC;:WAV:DATA?\n"));
    const std::string text = c.ReadLine();
    EXPECT_EQ(static_cast<size_t>(std::count(text.begin(), text.end(), ',')) + 1,
              k.codesPerPoint * points)
        << k.mode;
  }
  v.Signal(SIGTERM);
  EXPECT_EQ(v.Wait(), 0) << v.ErrorText();
}

// A digitize answers with its record whatever came before it: a setting changed while stopped
// (and every digitize after that one), a timebase changed while running, or a plain stop. The
// digitize leaves its channel off the screen, so the record must not wait for the screen's
// measurement to count it.
TEST_F(LiveRemoteTest, EveryDigitizeSendsItsRecord) {
  struct sCase {
    const char* name;
    const char* before;  // sent ahead of the digitize
  };
  const sCase cases[] = {
      {"a scale changed while stopped", ":STOP;:CHAN1:SCAL 0.3"},
      {"the digitize after that one", ":WAV:FORM WORD"},
      {"a timebase changed while running", ":RUN;:TIM:RANG 2e-3"},
      {"a stop without a change", ":STOP"},
  };
  Vantor v({});
  ASSERT_TRUE(v.WaitRunning()) << v.ErrorText();
  LanClient c(port, v);
  ASSERT_TRUE(c.Connected()) << v.ErrorText();
  ASSERT_TRUE(c.Send(":WAV:SOUR CHAN1;:WAV:FORM WORD;*OPC?\n"));
  ASSERT_EQ(c.ReadLine(), "1");
  for (const sCase& k : cases) {
    SCOPED_TRACE(k.name);
    ASSERT_TRUE(c.Send(std::string(k.before) + ";*OPC?\n"));
    ASSERT_EQ(c.ReadLine(), "1");
    ASSERT_TRUE(c.Send(":DIG CHAN1;*OPC?\n"));
    ASSERT_EQ(c.ReadLine(), "1");
    ASSERT_TRUE(c.Send(":WAV:DATA?\n"));
    EXPECT_GT(c.ReadBlock().size(), 1000u);
  }
  v.Signal(SIGTERM);
  EXPECT_EQ(v.Wait(), 0) << v.ErrorText();
}

}  // namespace live_remote_test
