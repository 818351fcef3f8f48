/*
 * Keeps a hardware, a simulated and a saved copy of the memory-controller chip per slot and hands
 * callers the live one, a pointer to the hardware or the simulated copy. Install fills a slot;
 * SwitchToSimulation and SwitchToHardware then move the live pointers, current timer, register
 * mode and master together, and a non-zero simulatedCount_ marks the simulated side as active. The
 * calibration and test functions near the end reach the chips through the global manager and
 * utility pointers: they force a fixed test set-up, run an acquisition and, for calibration, sweep
 * the RAM taps and choose an entry per port.
 */
#include "hardware/memctl/quillon_mgr.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "core/instrument_info.h"
#include "hardware/memctl/quillon_board.h"
#include "hardware/memctl/quillon_chip.h"
#include "hardware/memctl/quillon_hw_vars.h"
#include "hardware/memctl/quillon_regs.h"
#include "hardware/memctl/quillon_types.h"
#include "hardware/memctl/quillon_util.h"
#include "hardware/memctl/sim/quillon_sim_client.h"
#include "platform/os/file.h"
#include "platform/os/vfs.h"

cQuillonMgr* g_pQuillonMgr = nullptr;

namespace {
// A null message is accepted, so callers pass theirs on unchecked. Longer text is cut to
// kQuillonMessageBytes including the terminator, so a caller's buffer must have that size.
void Message(char* message, const char* text) {
  if (message) std::snprintf(message, kQuillonMessageBytes, "%s", text);
}
}  // namespace

// A null client or vars is replaced by a default. The simulated timer takes client_'s raw pointer
// and currentTimer_ that of the hardware timer, so client_ and both timers must stay declared
// ahead of their users.
cQuillonMgr::cQuillonMgr(std::unique_ptr<cQuillonSimClient> client, cQuillonHwVars* vars)
    : client_(client ? std::move(client) : std::make_unique<cQuillonSimClient>()),
      vars_(vars ? vars : &QuillonHwVars()),
      hardwareTimer_(std::make_unique<cQuillonHwTimer>()),
      simulatedTimer_(std::make_unique<cQuillonSimTimer>(client_.get())),
      currentTimer_(hardwareTimer_.get()) {}

cQuillonMgr::~cQuillonMgr() { DeleteChips(); }

// Refused once a chip is installed, because chips are built with raw pointers to these timers and
// would be left pointing at destroyed ones.
bool cQuillonMgr::SetTimers(std::unique_ptr<cQuillonTimer> hw, std::unique_ptr<cQuillonTimer> sim) {
  if (!installed_.IsEmpty() || !hw || !sim) return false;
  hardwareTimer_ = std::move(hw);
  simulatedTimer_ = std::move(sim);
  currentTimer_ = simulatedCount_ ? simulatedTimer_.get() : hardwareTimer_.get();
  return true;
}

cQuillonChip* cQuillonMgr::Live(int32_t s) const { return ValidSlot(s) ? live_[s] : nullptr; }
cQuillonChip* cQuillonMgr::Hardware(int32_t s) const {
  return ValidSlot(s) ? hardware_[s].get() : nullptr;
}
cQuillonChip* cQuillonMgr::Simulated(int32_t s) const {
  return ValidSlot(s) ? simulated_[s].get() : nullptr;
}
cQuillonChip* cQuillonMgr::Saved(int32_t s) const { return ValidSlot(s) ? saved_[s].get() : nullptr; }

cQuillonChip* cQuillonMgr::GetChipForSource(int32_t source) const {
  return ValidSlot(source) ? Live(sourceSlot_[source]) : nullptr;
}

cQuillonChip* cQuillonMgr::GetChipForSourceMode(int32_t source, int32_t mode) const {
  return GetChipForSource(mode != 0 ? MapSourceForMode(source, mode) : source);
}

// The partner value belongs to the source as passed in, whereas the chip is looked up after the
// source is mapped for the mode.
cQuillonChip* cQuillonMgr::GetChipAndPartnerFlag(int32_t source, int32_t mode,
                                                 int32_t* partner) const {
  if (partner) *partner = vars_ ? vars_->PartnerValue(source) : 0;
  return GetChipForSourceMode(source, mode);
}

bool cQuillonMgr::IsSimulated(int32_t s) const {
  return ValidSlot(s) && live_[s] && live_[s] == simulated_[s].get() && client_->IsConnected();
}

// A live hardware chip passes here without a presence check, which IsHardwareUsable makes; a live
// simulated chip needs the connection.
bool cQuillonMgr::IsChipUsable(int32_t s) const {
  if (!ValidSlot(s)) return false;
  return live_[s] != simulated_[s].get() || client_->IsConnected();
}

bool cQuillonMgr::IsSimulationActive() const {
  return simulatedCount_ != 0 && client_->IsConnected();
}

// Needs both a detected board and a mapped window, so with the default variables, which map
// nothing, it is false for every slot.
bool cQuillonMgr::IsHardwareUsable(int32_t s) const {
  return ValidSlot(s) && g_InstrumentInfo.IsHwPresent(s) && vars_->MappedRegisterBase(s) != nullptr;
}

// Only records the wish; SwitchToSimulation acts on the set later. A slot already in the set
// succeeds before the presence and count limits are tested, so repeating a call does no harm at a
// full set.
bool cQuillonMgr::AddToSimSet(int32_t s) {
  if (!ValidSlot(s)) return false;
  if (simSet_.Test(s)) return true;
  if (g_InstrumentInfo.IsHwPresent(cInstrumentInfo::kAllHwPresent)) return false;
  if (simSet_.Count() >= GetMaxSimChips()) return false;
  simSet_.Add(s);
  return true;
}

void cQuillonMgr::RemoveFromSimSet(int32_t s) {
  if (ValidSlot(s)) simSet_.Remove(s);
}

bool cQuillonMgr::SwitchToSimulation(char* message) {
  if (simulatedCount_ != 0) {
    Message(message, "Hardware is Already Switched to Simulation");
    return false;
  }
  if (simSet_.IsEmpty()) {
    Message(message, "Set of Simulation Quillons is Empty");
    return false;
  }
  char status[kQuillonMessageBytes] = {};
  // The connection is tested before any manager state changes, so a failure here leaves the live
  // pointers, timer and master as they were.
  if (!client_->Connect() || !client_->CheckConnection(status)) {
    Message(message, "Unable To Connect To Server");
    return false;
  }
  if (message) Message(message, status);
  QuillonBoardNeighbours().SelectSimulatedStatus(true);
  vars_->SetRegisterMode(GetSimRegisterMode());
  currentTimer_ = simulatedTimer_.get();
  int32_t first = -1;
  uint32_t count = 0;
  for (int32_t s = 0; s < kQuillonSlots; ++s) {
    if (!simSet_.Test(s) || !simulated_[s]) continue;
    live_[s] = simulated_[s].get();
    if (first < 0) first = s;
    ++count;
  }
  // SetMaster writes the flag into the live chips, so it must follow the pointer change. The
  // lowest simulated slot becomes master, and hardwareMaster_ keeps the former choice for the way
  // back.
  if (first >= 0) SetMaster(first);
  // With no chips created yet the size of the set is used instead, so the count is non-zero and
  // the switch still registers as done.
  simulatedCount_ = count ? count : static_cast<uint32_t>(simSet_.Count());
  return true;
}

void cQuillonMgr::SwitchToHardware() {
  if (simulatedCount_ == 0) return;
  if (g_pQuillonUtil) g_pQuillonUtil->UnInit();
  // If the finish message fails, the manager stays on the simulated side: pointers, timer and
  // count are changed only below this point.
  if (!client_->SendFinish()) return;
  client_->Disconnect();
  QuillonBoardNeighbours().SelectSimulatedStatus(false);
  vars_->SetRegisterMode(2);
  currentTimer_ = hardwareTimer_.get();
  for (int32_t s = 0; s < kQuillonSlots; ++s)
    if (installed_.Test(s)) live_[s] = hardware_[s].get();
  simulatedCount_ = 0;
  // Comes after the live pointers are back on hardware, since the master flag is stored in
  // whichever chips are live.
  SetMaster(hardwareMaster_);
}

// Packs slot, kind and port mode as triples without gaps: simulated slots 1 and 3 fill out[0] to
// out[2] and out[3] to out[5]. A null out only counts; otherwise it needs room for 3 *
// kQuillonSlots values.
int32_t cQuillonMgr::GetSimChipList(int32_t* out) const {
  int32_t n = 0;
  for (int32_t s = 0; s < kQuillonSlots; ++s) {
    if (!live_[s] || live_[s] != simulated_[s].get()) continue;
    if (out) {
      out[3 * n] = s;
      out[3 * n + 1] = live_[s]->kind;
      out[3 * n + 2] = live_[s]->portMode;
    }
    ++n;
  }
  return n;
}

bool cQuillonMgr::ConfigureSimulator() {
  int32_t list[3 * kQuillonSlots] = {};
  GetSimChipList(list);
  return client_->SendConfiguration(list, simulatedCount_, vars_->SystemCode(),
                                    GetSimConfigName(), GetSimLogName());
}

// Tries to connect if needed and leaves the connection open on success, without switching any chip
// to simulation.
bool cQuillonMgr::PingSimulator() {
  if (!client_->IsConnected()) client_->Connect();
  return client_->IsConnected();
}

bool cQuillonMgr::FinishSimulator() { return client_->SendFinish(); }
void cQuillonMgr::DisconnectSimulator() { client_->Disconnect(); }

int32_t cQuillonMgr::GetSimPattern(int32_t s, int32_t input) {
  return ValidSlot(s) ? client_->GetPattern(s, input) : 0;
}
int32_t cQuillonMgr::SetSimPattern(int32_t pattern, int32_t s, int32_t input) {
  return ValidSlot(s) ? client_->SetPattern(pattern, s, input) : 0;
}

void cQuillonMgr::SetMaster(int32_t slot) {
  if (!ValidSlot(slot)) return;
  for (int32_t s = 0; s < kQuillonSlots; ++s)
    if (installed_.Test(s) && live_[s]) live_[s]->master = s == slot ? 1 : 0;
  master_ = slot;
}

bool cQuillonMgr::CopySimToHw(int32_t s) {
  if (!IsSimulated(s)) return false;
  hardware_[s]->CopyFrom(*simulated_[s], 2);
  return true;
}

// Unlike the opposite copy, this one also demands equal port modes. Both work only while the slot
// is live on a connected simulator.
bool cQuillonMgr::CopyHwToSim(int32_t s) {
  if (!IsSimulated(s) || hardware_[s]->portMode != simulated_[s]->portMode) return false;
  simulated_[s]->CopyFrom(*hardware_[s], 2);
  return true;
}

// Refused for a live simulated chip without a connection. RestoreChipState applies the same test
// and also wants the port mode to match the saved copy.
bool cQuillonMgr::SaveChipState(int32_t s, int32_t what) {
  if (!ValidSlot(s) || !live_[s]) return false;
  if (live_[s] == simulated_[s].get() && !client_->IsConnected()) return false;
  saved_[s]->CopyFrom(*live_[s], what);
  return true;
}

bool cQuillonMgr::RestoreChipState(int32_t s, int32_t what) {
  if (!ValidSlot(s) || !live_[s]) return false;
  if (live_[s] == simulated_[s].get() &&
      (!client_->IsConnected() || live_[s]->portMode != saved_[s]->portMode))
    return false;
  live_[s]->CopyFrom(*saved_[s], what);
  return true;
}

// Chips go before the register objects because they were built with raw pointers to them, and the
// live pointer is cleared first as it owns nothing.
void cQuillonMgr::DeleteChips() {
  for (int32_t s = 0; s < kQuillonSlots; ++s) {
    live_[s] = nullptr;
    hardware_[s].reset();
    simulated_[s].reset();
    saved_[s].reset();
    hardwareRegs_[s].reset();
    simulatedRegs_[s].reset();
    savedRegs_[s].reset();
  }
  installed_.Clear();
}

// Slots that are not installed are ignored, so an empty manager returns true here, whereas
// AnyQuillonChipAvailable returns false for it.
bool cQuillonMgr::AreAllChipsUsable() const {
  for (int32_t s = 0; s < kQuillonSlots; ++s)
    if (installed_.Test(s) && !IsSimulated(s) && !IsHardwareUsable(s)) return false;
  return true;
}

bool cQuillonMgr::AdvanceSimulatorTime(uint32_t ns) { return client_->AdvanceTime(ns); }

// Takes ownership of the three register sets and stores them before building the chips, which
// receive raw pointers to them. The slot is not checked here; CreateChip does that first.
void cQuillonMgr::Install(int32_t slot, std::unique_ptr<cQuillonHwObjs> hwRegs,
                          std::unique_ptr<cQuillonHwObjs> simRegs,
                          std::unique_ptr<cQuillonHwObjs> savedRegs) {
  const int32_t kind = vars_->ChipKind(slot);
  hardwareRegs_[slot] = std::move(hwRegs);
  simulatedRegs_[slot] = std::move(simRegs);
  savedRegs_[slot] = std::move(savedRegs);
  hardware_[slot] = std::make_unique<cQuillonChip>(slot, kind, vars_, hardwareRegs_[slot].get(),
                                                   hardwareTimer_.get());
  simulated_[slot] = std::make_unique<cQuillonChip>(slot, kind, vars_, simulatedRegs_[slot].get(),
                                                    simulatedTimer_.get());
  saved_[slot] = std::make_unique<cQuillonChip>(slot, kind, vars_, savedRegs_[slot].get(),
                                                hardwareTimer_.get());
  live_[slot] = hardware_[slot].get();
  if (simulatedCount_ == 0) currentTimer_ = hardwareTimer_.get();
  saved_[slot]->ResetBlocks();
  installed_.Add(slot);
  // A slot may serve two sources, and both then lead to it through sourceSlot_. Sources outside
  // the slot range are skipped.
  int32_t sources[2] = {slot, slot};
  const int32_t n = vars_->SourcesOfSlot(slot, sources);
  for (int32_t i = 0; i < n && i < 2; ++i)
    if (ValidSlot(sources[i])) sourceSlot_[sources[i]] = slot;
  if (vars_->IsMaster(slot) == 1) master_ = hardwareMaster_ = slot;
}

cHwQuillonMgr::cHwQuillonMgr(std::unique_ptr<cQuillonSimClient> client, cQuillonHwVars* vars)
    : cQuillonMgr(std::move(client), vars), simHost(QuillonSimHostSetting()) {}

uint16_t cHwQuillonMgr::GetSimPort() { return QuillonSimPortSetting(); }

// The simulated copy is built even where hardware exists, so the slot can be switched later. The
// saved copy gets a register set with no window, so it stands apart from the device.
cQuillonChip* cHwQuillonMgr::CreateChip(int32_t slot, int32_t hardwarePresent) {
  if (!ValidSlot(slot)) return nullptr;
  volatile void* base = vars_->MappedRegisterBase(slot);
  const bool mapped = hardwarePresent && base != nullptr;
  Install(slot, std::make_unique<cHwQuillonHwObjs>(base, mapped),
          std::make_unique<cSimQuillonHwObjs>(QuillonSimBase(slot), client_.get()),
          std::make_unique<cHwQuillonHwObjs>(nullptr, false));
  return live_[slot];
}

// ---- free functions

bool AnyQuillonChipAvailable() {
  cQuillonMgr* m = g_pQuillonMgr;
  if (!m) return false;
  for (int32_t s = 0; s < kQuillonSlots; ++s)
    if (m->Installed().Test(s) && (m->IsSimulated(s) || m->IsHardwareUsable(s))) return true;
  return false;
}

// Eight entries make one coarse step, with fine starting at 4: entry 8 is coarse 0, fine 4; entry
// 12 is coarse 0, fine 0; entry 16 is coarse 1, fine 4. Entries 0 to 7 have coarse -1 and serve
// the arithmetic in EvaluateRamPort.
sRamTap RamTapEntry(int32_t k) { return sRamTap{k / 8 - 1, (k + 4) % 8}; }

namespace {
int32_t RamTapIndex(const sRamTap& t) {
  for (int32_t k = 0; k < kRamTapEntries; ++k) {
    const sRamTap e = RamTapEntry(k);
    if (e.coarse == t.coarse && (e.fine & 0xFF) == (t.fine & 0xFF)) return k;
  }
  return kRamTapEntries;
}

// Words expected from each port on either side of the timing change; each B word is the bitwise
// complement of its A word.
constexpr uint32_t kPatternA[4] = {0x55AAAAAA, 0xAAAA5555, 0x555555AA, 0xAAAAAA55};
constexpr uint32_t kPatternB[4] = {0xAA555555, 0x5555AAAA, 0xAAAAAA55, 0x555555AA};
constexpr int32_t kTaps = 32;
constexpr int32_t kRamCalPorts = 4;
}  // namespace

// words[t] is what a port read at sweep tap t. The result lies midway between the last a of the
// first run and the first later b, the latter moved back one coarse step. With a at taps 0 to 9
// and b from 14, the sum is 14 + 8 + 9 = 31, rounded up to 32, giving entry 16.
bool EvaluateRamPort(const uint32_t words[32], uint32_t a, uint32_t b, int32_t* entry) {
  int32_t i = 0;
  while (i < kTaps && words[i] != a) ++i;
  int32_t e = kTaps;
  if (i < kTaps) {
    e = i + 1;
    while (e < kTaps && words[e] == a) ++e;
  }
  const int32_t last = e - 1;
  int32_t upper = -1;
  if (e < kTaps)
    for (int32_t t = e; t < kTaps && upper < 0; ++t)
      if (words[t] == b) upper = t;
  const bool ok = upper >= 0;
  // A failed port still gets an entry: with no a at all, last and upper are both 31, so the sum is
  // 70 and the middle 35.
  if (!ok) upper = 31;
  // Lowering coarse by 1 takes off 8 entries, so the lookup of this tap yields upper itself.
  sRamTap up = RamTapEntry(8 + upper);
  up.coarse -= 1;
  const int32_t sum = RamTapIndex(up) + 8 + last;
  int32_t mid = (sum + (sum & 1)) / 2;
  // Below 8 coarse is -1, which the two-bit mask in ProgramRamTap would turn into 3. Upper 1 with
  // last 0 gives 5, for example, and is raised to 8.
  if (mid < 8) mid = 8;
  if (mid >= kRamTapEntries) mid = kRamTapEntries - 1;
  if (entry) *entry = mid;
  return ok;
}

// The four ports share one timing register, two bits each, so the other ports' bits are kept from
// the shadow value. Port 2 with coarse 3 replaces only bits 4 and 5; the fine part has a delay
// register per port.
void ProgramRamTap(cQuillonChip& chip, int32_t port, const sRamTap& tap) {
  if (port < 0 || port >= kRamCalPorts) return;
  const uint32_t shift = 2u * static_cast<uint32_t>(port);
  const uint8_t old = chip.acqMem.portTiming->GetShadow();
  const uint8_t code = static_cast<uint8_t>((tap.coarse & 3) << shift);
  chip.acqMem.portTiming->Write(static_cast<uint8_t>((old & ~(3u << shift)) | code));
  chip.slice.delay[9 + port]->Write(static_cast<uint8_t>(tap.fine));
}

namespace {

// Saving must come first, as everything after it overwrites the chip's set-up. Kind 0 is forced on
// every chip, which FinishRamCal undoes through RestoreConfiguredKind.
void PrepareChip(cQuillonMgr& m, int32_t s, bool save, uint32_t interval) {
  cQuillonChip& c = *m.Live(s);
  if (save) m.SaveChipState(s, 2);
  if (c.kind != 0) {
    c.SetPortMode(0);
    c.kind = 0;
    c.ResetBlocks();
  }
  c.regCtl.grayPassThru->Write(1);
  c.compressor.Reset();
  c.timerBlock.ClearCounters();
  c.acqMem.SetMaxSizes();
  c.compressor.typeCode->Write(static_cast<u16>(CompressorType(2)->code));
  c.compressor.SetInterval(interval);
  c.compressor.LoadPrbsSeed(0, 0xD93AB50A, 0);
  c.timerBlock.SetTime(0, 0.0);
  // The ports deliver complementary constants, so the words read back depend on the RAM timing and
  // not on an input signal.
  c.regCtl.SetPortOverride(0, 1, 0xAA);
  c.regCtl.SetPortOverride(1, 1, 0x55);
  c.reducer.LoadFromConfig();
  c.ClearAcqControls(0);
  c.reducer.channelSelect->Write(0);
  c.gos.first->Write(0);
  c.minMax.strobe->Write(1);
}

void FinishRamCal(cQuillonMgr& m) {
  for (int32_t s = 0; s < kQuillonSlots; ++s) {
    if (!m.Installed().Test(s)) continue;
    m.Live(s)->RestoreConfiguredKind();
    m.RestoreChipState(s, 2);
  }
}

}  // namespace

bool RunRamCalibration(char* message) {
  cQuillonMgr* m = g_pQuillonMgr;
  if (!m || !AnyQuillonChipAvailable()) {
    Message(message, "No functional Quillons to Calibrate");
    return false;
  }
  // Must start empty: the end of the function takes a non-empty message as a readout error and
  // then leaves it alone.
  Message(message, "");
  for (int32_t s = 0; s < kQuillonSlots; ++s)
    if (m->Installed().Test(s)) PrepareChip(*m, s, true, 16);
  g_pQuillonUtil->SetAcqTimeout(m->Live(m->Master()), 16, 1, 0, 16, 1);
  for (int32_t s = 0; s < kQuillonSlots; ++s)
    if (m->Installed().Test(s)) m->Live(s)->acqMem.ArmCapture();
  char text[kQuillonMessageBytes] = {};
  if (!g_pQuillonUtil->RunAcquisition(0, 0, text, 1)) {
    Message(message, text);
    FinishRamCal(*m);
    return false;
  }
  for (int32_t s = 0; s < kQuillonSlots; ++s)
    if (m->Installed().Test(s)) m->Live(s)->acqMem.ArmCapture();
  bool result = true;
  std::string failures;
  // Each chip appends its entries below, so the old file is removed first and holds one run:
  // entries separated by commas, with a newline after the last chip.
  plat::vfs::DeleteFile(m->ramCalFile);
  for (int32_t s = 0; s < kQuillonSlots; ++s) {
    if (!m->Installed().Test(s) || !(m->IsSimulated(s) || m->IsHardwareUsable(s))) continue;
    cQuillonChip& c = *m->Live(s);
    sBufferDesc buf;
    g_pQuillonUtil->AllocReadoutBuffer(-1, s, 16, &buf);
    uint32_t results[kRamCalPorts][kTaps] = {};
    bool readOk = true;
    for (int32_t t = 0; t < kTaps && readOk; ++t) {
      const sRamTap tap = RamTapEntry(8 + t);
      for (int32_t p = 0; p < kRamCalPorts; ++p) ProgramRamTap(c, p, tap);
      readOk = g_pQuillonUtil->Readout(s, 0, 16, &buf, 0, message, 0);
      if (!readOk || !buf.data || buf.size < 32) {
        readOk = false;
        break;
      }
      const auto* samples = reinterpret_cast<const uint16_t*>(buf.data);
      // Builds one 32-bit word per port from the high bytes of 16 samples. Port 0 takes samples 0,
      // 1, 8 and 9 as bytes 0 to 3; sample 11 goes to port 1, byte 3.
      for (int32_t k = 0; k < 16; ++k) {
        const uint32_t hi = samples[k] >> 8;
        const int32_t port = (k % 8) / 2;
        const int32_t lane = (k % 2) + 2 * (k / 8);
        results[port][t] |= hi << (8 * lane);
      }
    }
    // The sweep has left a trial tap in the chip, so the default delays and timing go back in
    // before the next chip is tried.
    if (!readOk) {
      c.slice.LoadDefaults();
      c.acqMem.portTiming->Write(m->Vars()->RamPortTiming());
      result = false;
      continue;
    }
    plat::crt::File csv;
    const bool haveCsv = csv.Open(m->ramCalFile, "a");
    std::string failed;
    for (int32_t p = 0; p < kRamCalPorts; ++p) {
      int32_t entry = 8;
      if (!EvaluateRamPort(results[p], kPatternA[p], kPatternB[p], &entry))
        failed += " " + std::to_string(p);
      if (haveCsv) csv.Printf("%d, ", entry);
      ProgramRamTap(c, p, RamTapEntry(entry));
    }
    if (haveCsv) csv.Close();
    if (!failed.empty()) {
      result = false;
      failures += std::string("Failed ") + QuillonChipName(s) + " RAM Cal, Port(s)" + failed + "\n";
    }
  }
  plat::crt::File csv;
  if (csv.Open(m->ramCalFile, "a")) {
    csv.Puts("\n");
    csv.Close();
  }
  if (!result && message && message[0] == '\0' && !failures.empty())
    Message(message, failures.c_str());
  FinishRamCal(*m);
  return result;
}

// Returns 1 with no usable chip, 2 after a successful acquisition and 0 after a failed one.
// Nothing is saved or restored, so the chips keep the test set-up.
int32_t RunMemCtlTestAcq() {
  cQuillonMgr* m = g_pQuillonMgr;
  if (!m || !AnyQuillonChipAvailable()) return 1;
  for (int32_t s = 0; s < kQuillonSlots; ++s)
    if (m->Installed().Test(s)) PrepareChip(*m, s, false, 64);
  cQuillonChip* master = m->Live(m->Master());
  const uint64_t words = QuillonMemGeometry().words;
  // The test guards the unsigned subtraction: 1,000,000 words give 900,000, while 80,000 would
  // wrap and give 0 instead.
  g_pQuillonUtil->SetAcqTimeout(master, 64, 1, 0,
                                words > 100000 ? static_cast<uint32_t>(words - 100000) : 0, 1);
  return g_pQuillonUtil->RunAcquisition(0, 0, nullptr, 1) ? 2 : 0;
}

// Paired boards get controller 0, plus 1 with four channels; unpaired boards get 0 and 1, plus 2
// and 3 with four. The manager keeps a pointer to vars, which must outlive it, and the caller owns
// the result.
std::unique_ptr<cHwQuillonMgr> CreateBoardQuillonMgr(cQuillonHwVars& vars, bool paired,
                                                     bool (*hardware)(int32_t controller)) {
  std::unique_ptr<cHwQuillonMgr> mgr(new (std::nothrow) cHwQuillonMgr(nullptr, &vars));
  if (!mgr) return nullptr;
  const bool four = g_InstrumentInfo.IsFourChannel();
  auto add = [&](int32_t controller) { mgr->CreateChip(controller, hardware(controller) ? 1 : 0); };
  add(0);
  if (paired) {
    if (four) add(1);
  } else {
    add(1);
    if (four) {
      add(2);
      add(3);
    }
  }
  // The digital channels' controller.
  constexpr int32_t kDigitalController = 4;
  if (g_InstrumentInfo.IsMixedSignal()) add(kDigitalController);
  return mgr;
}
