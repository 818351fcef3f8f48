/*
 * Turns one request, already split into words, into a fault planted in the board models and
 * answers with a line that begins "ok" or "error". Each branch matches an exact word count and
 * keyword, checks its arguments and the presence of the model it needs, and only then calls a
 * setter, so an error reply leaves the board as it was. Front-end faults are changes to one
 * input's error record in the sample source; the others go straight to the model concerned.
 * Temperatures are the one case that needs memory here: g_saved keeps the replaced readings, under
 * g_lock, until "clear" puts them back.
 */
#include "sim/selftest_faults.h"

#include "sim/tolvi_board_regs.h"
#include <array>
#include <cstdlib>
#include <map>
#include <mutex>

#include "sim/acquisition_board.h"
#include "sim/hs_serial_bus.h"
#include "sim/ostrel_bus.h"
#include "sim/pellow_ports.h"
#include "sim/scope_device.h"
#include "sim/signal_sample_source.h"
#include "sim/timebase_interp.h"
#include "sim/tolvi_board_regs.h"
#include "sim/velmar_board_regs.h"

namespace sim {

namespace selftest_faults {

constexpr int32_t kSensors = 5;
// One bit per fan: with five fans (1 << 5) - 1 gives 0x1F.
constexpr uint32_t kFanMask = (1u << kFans) - 1;
constexpr double kLowestCelsius = -55.0, kHighestCelsius = 150.0;
// A bent test DAC: its line drops this much above mid-code, far beyond the linearity test's
// largest error. A stuck one holds mid-code.
constexpr double kBentTestDacVolts = 0.3;
constexpr int32_t kStuckTestDacCode = 8192;
constexpr int32_t kStageOn = 1;
const char* const kUsage =
    "error fault takes fans <mask>, temp <sensor> <celsius>, testdac ch<n> bent|stuck, "
    "gain4db ch<n>, input ch<n> low, bist ch<n> <mask>, port ch<n> <bit>, ram ch<n> <bit>, "
    "decay ch<n> <bit>, addr ch<n> <line> <line>, logic <register> <bit>, vram <bit>, timer, "
    "interp or clear";
// Memory group 0 is the converter's last chain group.
constexpr int32_t kPlantedChainGroup = 7, kPlantedBank = 0;
constexpr long kFaultBankMask = 0x1FFFF;
constexpr long kVramBits = 16;
constexpr long kLogicRegisterBits = 8;
constexpr long kConverterOutputBits = 8;
constexpr long kRamDataBits = 8;
// Address lines below the word's (0 and 1) choose a byte within a port word, not a cell.
constexpr long kFirstAddressLine = 2, kAddressLines = 32;

// "ch1" .. "ch4": the input 0-3, or -1.
int32_t ParseInput(const std::string& text) {
  // The length is tested first, so text[2] exists when it is read and longer texts such as "ch12"
  // are refused. "ch3" gives '3' - '1' = 2.
  if (text.size() != 3 || text.compare(0, 2, "ch") != 0 || text[2] < '1' || text[2] > '4')
    return -1;
  return text[2] - '1';
}

// One input's errors changed by `plant`.
template <typename Plant>
void PlantInInput(ScopeDevice& device, int32_t input, Plant plant) {
  // SetErrors replaces the errors of all inputs at once, so the whole array is fetched, one entry
  // changed and the array handed back. Faults planted earlier, on this input or another, survive
  // that way. SetErrors also has the source build its converter models anew when it has a
  // converter bus.
  std::array<sFrontEndError, kSimInputs> errors = device.Signals().Errors();
  plant(errors[static_cast<size_t>(input)]);
  device.Signals().SetErrors(errors);
}

// The readings the planted temperatures replaced, by sensor.
std::mutex g_lock;
std::map<int32_t, double> g_saved;

// Base 0 takes decimal, 0x and leading-zero octal alike: "31", "0x1f" and "037" all give 31. The
// end pointer must stand at the end of the text, which refuses "3x", and the test for an empty
// text is needed because strtol would stop at its end too. A number too large for long is clamped
// and still accepted, so the caller must check the range.
bool ParseInt(const std::string& text, long* out) {
  char* end = nullptr;
  *out = std::strtol(text.c_str(), &end, 0);
  return !text.empty() && end && *end == '\0';
}

// The same whole-text rule as ParseInt, for values with a fraction such as "-12.5".
bool ParseDouble(const std::string& text, double* out) {
  char* end = nullptr;
  *out = std::strtod(text.c_str(), &end);
  return !text.empty() && end && *end == '\0';
}

}  // namespace selftest_faults

// The first word is not looked at. A known keyword with the wrong number of words matches no
// branch and gets the usage line, not a message of its own: "fault fans" without a mask ends
// there.
std::string HandleFaultRequest(ScopeDevice& device, const std::vector<std::string>& words) {
  using namespace selftest_faults;
  // May be null, as may the other board parts fetched below: a board carries just some of them, so
  // each use tests first.
  const auto& serial = device.VelmarRegisters().serial;
  if (words.size() == 2 && words[1] == "clear") {
    // A zero mask lets all fans turn. The Tolvi model keeps its own stopped fans, set apart from
    // this register by the "fans" request, so it is reset separately.
    device.AcquisitionBoard().Write32(kFanRegister, 0);
    if (cTolviBoardRegs* tolvi = device.TolviRegisters()) {
      tolvi->SetStoppedFans(0);
      tolvi->SetExternalReference(true);
    }
    if (cPellowPorts* pellow = device.PellowPorts()) pellow->SetFaults(0);
    // Held to the end of the branch, so a "temp" request on another thread cannot save or plant a
    // reading while the old ones are being put back.
    std::lock_guard<std::mutex> hold(g_lock);
    if (serial) {
      for (const auto& [sensor, celsius] : g_saved) serial->SetTemperature(sensor, celsius);
      for (int32_t r = 0; r < cLogicTriggerDevice::kRegisters; ++r)
        serial->SetLogicTriggerStuckBits(r, 0);
    }
    // With the map empty, the next "temp" request for a sensor saves the reading it finds then.
    g_saved.clear();
    // Back to the configured errors, not to zero: the simulated instrument may have imperfections
    // of its own, and those are no planted faults.
    device.Signals().SetErrors(device.Config().errors);
    // The reset covers both banks of each memory group on each chip, though "bist" plants in a
    // single bank of a single group.
    if (const auto& ostrel = device.VelmarRegisters().ostrel)
      for (int32_t chip = 0; chip < cOstrelBus::kChips; ++chip)
        for (int32_t g = 0; g < cOstrelBus::kMemGroups; ++g)
          for (int32_t bank = 0; bank < 2; ++bank) ostrel->SetBadMemoryBits(chip, g, bank, 0);
    device.DisplayBoard().SetStuckBankABits(0);
    device.DisplayBoard().SetTimerStopped(false);
    if (cTimebaseInterp* interp = device.Interpolator()) interp->SetCountsStuck(false);
    for (int32_t chip = 0; chip < ScopeDevice::kMemoryControllerCount; ++chip) {
      device.MemCtlChip(chip).SetStuckRamBits(0);
      device.MemCtlChip(chip).SetDecayingRamBits(0);
      device.MemCtlChip(chip).SetShortedAddressLines(0);
    }
    return "ok faults cleared";
  }
  if (words.size() == 4 && words[1] == "bist") {
    const int32_t input = ParseInput(words[2]);
    long mask = 0;
    if (input < 0) return "error bist takes an input ch1 to ch4";
    // A mask of 0 is accepted and is the value "clear" writes, so "bist ch2 0" removes this fault
    // from one input alone.
    if (!ParseInt(words[3], &mask) || mask < 0 || mask > kFaultBankMask)
      return "error bist takes a mask of the bank's 17 bits (0 to 0x1ffff)";
    const auto& ostrel = device.VelmarRegisters().ostrel;
    if (!ostrel) return "error the simulated board has no converters";
    ostrel->SetBadMemoryBits(input, kPlantedChainGroup, kPlantedBank, static_cast<uint32_t>(mask));
    return "ok " + words[2] + " memory bits " + words[3] + " bad";
  }
  if (words.size() == 4 && words[1] == "port") {
    const int32_t input = ParseInput(words[2]);
    long bit = 0;
    if (input < 0) return "error port takes an input ch1 to ch4";
    if (!ParseInt(words[3], &bit) || bit < 0 || bit >= kConverterOutputBits)
      return "error port takes an output bit 0 to 7";
    PlantInInput(device, input, [&](sFrontEndError& e) {
      // Joined with the bits already stuck: bit 0 followed by bit 3 gives 0x01 | 0x08 = 0x09. The
      // sample source ORs this byte into the codes of the converter's dumps and leaves live
      // samples alone.
      e.stuckOutputBits = static_cast<uint8_t>(e.stuckOutputBits | (1u << bit));
    });
    return "ok " + words[2] + " converter output bit " + words[3] + " stuck high";
  }
  if (words.size() == 4 && (words[1] == "ram" || words[1] == "decay")) {
    const bool stuck = words[1] == "ram";
    const int32_t input = ParseInput(words[2]);
    long bit = 0;
    if (input < 0) return "error " + words[1] + " takes an input ch1 to ch4";
    if (!ParseInt(words[3], &bit) || bit < 0 || bit >= kRamDataBits)
      return "error " + words[1] + " takes a data bit 0 to 7";
    // The setter gets this one bit, not joined with a bit planted by an earlier request; data bit
    // 3 gives 0x08.
    const uint8_t bits = static_cast<uint8_t>(1u << bit);
    cMemCtlChip& chip = device.MemCtlChip(input);
    if (stuck) chip.SetStuckRamBits(bits);
    if (!stuck) chip.SetDecayingRamBits(bits);
    return "ok " + words[2] + " acquisition RAM data bit " + words[3] +
           (stuck ? " stuck high" : " decays");
  }
  if (words.size() == 5 && words[1] == "addr") {
    const int32_t input = ParseInput(words[2]);
    long a = 0, b = 0;
    if (input < 0) return "error addr takes an input ch1 to ch4";
    // Shared by both lines. The two must also differ, since a line shorted to itself would be no
    // fault.
    auto line = [](long v) { return v >= kFirstAddressLine && v < kAddressLines; };
    if (!ParseInt(words[3], &a) || !ParseInt(words[4], &b) || !line(a) || !line(b) || a == b)
      return "error addr takes two different address lines 2 to 31";
    device.MemCtlChip(input).SetShortedAddressLines(1u << a | 1u << b);
    return "ok " + words[2] + " acquisition RAM address lines " + words[3] + " and " + words[4] +
           " shorted";
  }
  if (words.size() == 3 && words[1] == "vram") {
    long bit = 0;
    if (!ParseInt(words[2], &bit) || bit < 0 || bit >= kVramBits)
      return "error vram takes a data bit 0 to 15";
    device.DisplayBoard().SetStuckBankABits(1u << bit);
    return "ok video RAM bit " + words[2] + " stuck high";
  }
  if (words.size() == 2 && words[1] == "timer") {
    device.DisplayBoard().SetTimerStopped(true);
    return "ok display timer stopped";
  }
  if (words.size() == 2 && words[1] == "interp") {
    cTimebaseInterp* interp = device.Interpolator();
    if (!interp) return "error the simulated board has no timebase interpolator";
    interp->SetCountsStuck(true);
    return "ok timebase interpolator counts stuck";
  }
  if (words.size() == 3 && words[1] == "fans") {
    long mask = 0;
    if (!ParseInt(words[2], &mask) || mask < 0 || (static_cast<unsigned long>(mask) & ~kFanMask))
      return "error fans takes a mask of the five fans (0 to 0x1f)";
    // The mask goes to two places: the fan register, and on the Tolvi board also the model that
    // raises the fan events. "clear" has to undo both.
    device.AcquisitionBoard().Write32(kFanRegister, static_cast<uint32_t>(mask));
    if (cTolviBoardRegs* tolvi = device.TolviRegisters())
      tolvi->SetStoppedFans(static_cast<uint32_t>(mask));
    return "ok fans stopped " + words[2];
  }
  if (words.size() == 3 && words[1] == "pellow") {
    cPellowPorts* pellow = device.PellowPorts();
    if (!pellow) return "error the simulated board has no Pellow chips (sim.board = tolvi has)";
    if (words[2] == "link") {
      pellow->SetFaults(cPellowPorts::kFaultBrokenLink);
    } else if (words[2] == "echo") {
      pellow->SetFaults(cPellowPorts::kFaultWrongEcho);
    } else {
      return "error pellow takes link or echo";
    }
    return words[2] == "link" ? "ok the Pellow chips' serial link is broken"
                              : "ok the Pellow chips echo a wrong value";
  }
  if (words.size() == 2 && words[1] == "reference") {
    cTolviBoardRegs* tolvi = device.TolviRegisters();
    if (!tolvi) return "error the simulated board has no external reference input (sim.board = tolvi has)";
    tolvi->SetExternalReference(false);
    return "ok the external 10 MHz reference is lost";
  }
  if (words.size() == 4 && words[1] == "temp") {
    long sensor = 0;
    double celsius = 0;
    if (!ParseInt(words[2], &sensor) || sensor < 0 || sensor >= kSensors)
      return "error temp takes a sensor 0 to 4";
    if (!ParseDouble(words[3], &celsius) || celsius < kLowestCelsius || celsius > kHighestCelsius)
      return "error temp takes degrees from -55 to 150";
    // Tested before a reading is saved, so a board without sensors leaves no entry in g_saved.
    if (!serial) return "error the simulated board has no temperature sensors";
    std::lock_guard<std::mutex> hold(g_lock);
    const int32_t s = static_cast<int32_t>(sensor);
    // Saved on the first planting only. If sensor 2 read 40 and is set to 90 and then to 100, the
    // entry stays 40 and "clear" restores 40; saving again would keep the planted 90.
    if (!g_saved.count(s)) g_saved[s] = serial->Temperature(s);
    serial->SetTemperature(s, celsius);
    return "ok sensor " + words[2] + " at " + words[3];
  }
  if (words.size() == 4 && words[1] == "logic") {
    long reg = 0, bit = 0;
    if (!ParseInt(words[2], &reg) || reg < 0 || reg >= cLogicTriggerDevice::kRegisters)
      return "error logic takes a register 0 to 63";
    if (!ParseInt(words[3], &bit) || bit < 0 || bit >= kLogicRegisterBits)
      return "error logic takes a bit 0 to 7";
    if (!serial) return "error the simulated board has no logic trigger";
    serial->SetLogicTriggerStuckBits(static_cast<int32_t>(reg), static_cast<uint8_t>(1u << bit));
    return "ok logic trigger register " + words[2] + " bit " + words[3] + " stuck high";
  }
  if (words.size() == 4 && words[1] == "testdac") {
    const int32_t input = ParseInput(words[2]);
    if (input < 0) return "error testdac takes an input ch1 to ch4";
    if (words[3] == "bent") {
      // The bend and the stuck code are separate fields, so "bent" followed by "stuck" leaves both
      // set until "clear".
      PlantInInput(device, input, [](sFrontEndError& e) { e.testDacBendVolts = kBentTestDacVolts; });
    } else if (words[3] == "stuck") {
      PlantInInput(device, input, [](sFrontEndError& e) { e.testDacStuckCode = kStuckTestDacCode; });
    } else {
      return "error testdac takes bent or stuck";
    }
    return "ok " + words[2] + " test DAC " + words[3];
  }
  if (words.size() == 3 && words[1] == "gain4db") {
    const int32_t input = ParseInput(words[2]);
    if (input < 0) return "error gain4db takes an input ch1 to ch4";
    PlantInInput(device, input, [](sFrontEndError& e) { e.stuck4dB = kStageOn; });
    return "ok " + words[2] + " 4 dB stage stuck on";
  }
  // The word "low" is part of the match, so another level falls through to the usage line.
  if (words.size() == 4 && words[1] == "input" && words[3] == "low") {
    const int32_t input = ParseInput(words[2]);
    if (input < 0) return "error input takes an input ch1 to ch4";
    // Concerns the trigger comparators' view of the input; the samples the converter takes of it
    // are set by other fields.
    PlantInInput(device, input, [](sFrontEndError& e) { e.triggerStuckLow = true; });
    return "ok " + words[2] + " stuck low at its trigger comparators";
  }
  return kUsage;
}

}  // namespace sim
