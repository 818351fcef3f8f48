// The memory-controller manager: the one object through which the system reaches the up to six
// memory-controller chips (four analog, two digital). Per slot it owns three chip objects of one
// configuration over three register maps: the hardware chip (the real chip's mapped window, or a
// private image without hardware), the simulated chip (requests of the simulator client) and the
// saved-state chip (a plain image to park a configuration). The live pointer of a slot says which
// of the first two is in use. The manager switches the instrument between its hardware chips and
// their simulated twins, keeps the master chip, maps data sources to chips, copies
// configurations and runs the acquisition-RAM capture-clock calibration and the short test
// acquisition of the self tests.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "core/signal_set.h"
#include "hardware/memctl/quillon_timer.h"

class cQuillonChip;
class cQuillonHwObjs;
class cQuillonHwVars;
class cQuillonSimClient;

constexpr int32_t kQuillonSlots = 6;
constexpr size_t kQuillonMessageBytes = 808;

class cQuillonMgr {
 public:
  virtual ~cQuillonMgr();
  cQuillonMgr(const cQuillonMgr&) = delete;
  cQuillonMgr& operator=(const cQuillonMgr&) = delete;

  virtual const char* GetSimConfigName() = 0;
  virtual const char* GetSimLogName() = 0;
  virtual const char* GetSimHost() = 0;
  virtual uint16_t GetSimPort() = 0;
  virtual int32_t GetMaxSimChips() = 0;
  virtual int32_t GetSimRegisterMode() = 0;
  // Builds the chips and maps of a slot; its live chip (null for a slot outside 0-5).
  virtual cQuillonChip* CreateChip(int32_t slot, int32_t hardwarePresent) = 0;

  // Null for a source or slot outside the table or without chips.
  cQuillonChip* GetChipForSource(int32_t source) const;
  // The chip of a source in a pairing mode (analog sources are remapped when the mode is set);
  // `partner` (may be null) gets the family's partner value of the source as given.
  cQuillonChip* GetChipForSourceMode(int32_t source, int32_t mode) const;
  cQuillonChip* GetChipAndPartnerFlag(int32_t source, int32_t mode, int32_t* partner) const;
  cQuillonChip* Live(int32_t slot) const;
  cQuillonChip* Hardware(int32_t slot) const;
  cQuillonChip* Simulated(int32_t slot) const;
  cQuillonChip* Saved(int32_t slot) const;
  bool IsSimulated(int32_t slot) const;
  bool IsChipUsable(int32_t slot) const;
  bool IsSimulationActive() const;
  bool AddToSimSet(int32_t slot);
  void RemoveFromSimSet(int32_t slot);
  bool SwitchToSimulation(char* message);
  void SwitchToHardware();
  bool ConfigureSimulator();
  bool PingSimulator();
  bool FinishSimulator();
  void DisconnectSimulator();
  bool IsSwitchedToSimulation() const { return simulatedCount_ != 0; }
  int32_t GetSimPattern(int32_t slot, int32_t input);
  int32_t SetSimPattern(int32_t pattern, int32_t slot, int32_t input);
  // One triple (slot, kind, port mode) per simulated live chip; the triples written.
  int32_t GetSimChipList(int32_t* out) const;
  void SetMaster(int32_t slot);
  bool CopySimToHw(int32_t slot);
  bool CopyHwToSim(int32_t slot);
  bool SaveChipState(int32_t slot, int32_t what);
  bool RestoreChipState(int32_t slot, int32_t what);
  void DeleteChips();
  // Every installed chip is simulated or present and mapped.
  bool AreAllChipsUsable() const;
  bool AdvanceSimulatorTime(uint32_t ns);
  // The slot's hardware is present (identity flag of the slot) and the family maps its window.
  bool IsHardwareUsable(int32_t slot) const;

  int32_t Master() const { return master_; }
  int32_t HardwareMaster() const { return hardwareMaster_; }
  const sSignalSet& Installed() const { return installed_; }
  const sSignalSet& SimulationSet() const { return simSet_; }
  cQuillonSimClient* Client() const { return client_.get(); }
  cQuillonTimer* CurrentTimer() const { return currentTimer_; }
  cQuillonHwVars* Vars() const { return vars_; }
  // Replaces the two timers (tests: virtual clocks); only before the first chip is built, since
  // chips keep the timer they were built with. False afterwards.
  bool SetTimers(std::unique_ptr<cQuillonTimer> hardware, std::unique_ptr<cQuillonTimer> simulated);
  // The RAM calibration's result file.
  std::string ramCalFile = "C:\\scope\\cal\\RamCal.csv";

 protected:
  cQuillonMgr(std::unique_ptr<cQuillonSimClient> client, cQuillonHwVars* vars);
  bool ValidSlot(int32_t slot) const { return slot >= 0 && slot < kQuillonSlots; }
  void Install(int32_t slot, std::unique_ptr<cQuillonHwObjs> hwRegs,
               std::unique_ptr<cQuillonHwObjs> simRegs, std::unique_ptr<cQuillonHwObjs> savedRegs);

  std::unique_ptr<cQuillonSimClient> client_;
  cQuillonHwVars* vars_;
  uint32_t simulatedCount_ = 0;
  cQuillonChip* live_[kQuillonSlots] = {};
  std::unique_ptr<cQuillonChip> hardware_[kQuillonSlots];
  std::unique_ptr<cQuillonChip> simulated_[kQuillonSlots];
  std::unique_ptr<cQuillonChip> saved_[kQuillonSlots];
  int32_t sourceSlot_[kQuillonSlots] = {0, 1, 2, 3, 4, 5};
  std::unique_ptr<cQuillonHwObjs> hardwareRegs_[kQuillonSlots];
  std::unique_ptr<cQuillonHwObjs> simulatedRegs_[kQuillonSlots];
  std::unique_ptr<cQuillonHwObjs> savedRegs_[kQuillonSlots];
  int32_t master_ = 0;
  int32_t hardwareMaster_ = 0;
  std::unique_ptr<cQuillonTimer> hardwareTimer_;
  std::unique_ptr<cQuillonTimer> simulatedTimer_;
  cQuillonTimer* currentTimer_ = nullptr;
  sSignalSet installed_{kQuillonSlots};
  sSignalSet simSet_{kQuillonSlots};
};

class cHwQuillonMgr : public cQuillonMgr {
 public:
  // The simulator client (null: one that never connects) and the family variables (null: the
  // installed ones).
  explicit cHwQuillonMgr(std::unique_ptr<cQuillonSimClient> client = nullptr,
                         cQuillonHwVars* vars = nullptr);
  const char* GetSimConfigName() override { return "TerrazoTest0"; }
  const char* GetSimLogName() override { return "log.fmv0"; }
  const char* GetSimHost() override { return simHost.c_str(); }
  uint16_t GetSimPort() override;
  int32_t GetMaxSimChips() override { return 2; }
  int32_t GetSimRegisterMode() override { return 0; }
  cQuillonChip* CreateChip(int32_t slot, int32_t hardwarePresent) override;

  // The simulation server's host (the setting "memctl.sim.host"; the loopback host by default).
  std::string simHost;
};

// A board's manager over the family's variables with its controllers: 0 and 1 (0 alone on a
// two-channel board whose controllers are paired), 2 and 3 on four-channel models (1 alone when
// paired), 4 on mixed-signal models; each real when `hardware` says its hardware is there, else
// simulated. Null when it cannot be allocated.
std::unique_ptr<cHwQuillonMgr> CreateBoardQuillonMgr(cQuillonHwVars& vars, bool paired,
                                                     bool (*hardware)(int32_t controller));

// The manager (null before a family's bring-up made one).
extern cQuillonMgr* g_pQuillonMgr;

// Some installed chip is simulated, or its hardware is present and mapped.
bool AnyQuillonChipAvailable();
bool RunRamCalibration(char* message);
// 1 no chip available, 2 ran, 0 failed.
int32_t RunMemCtlTestAcq();

// RAM calibration pieces. Tap table entry k: coarse code k / 8 - 1, fine delay (k + 4) mod 8.
struct sRamTap {
  int32_t coarse;
  int32_t fine;
};
constexpr int32_t kRamTapEntries = 40;
sRamTap RamTapEntry(int32_t k);
// The entry a port of 32 tap words settles on (8 + tap), and whether the port passed.
bool EvaluateRamPort(const uint32_t words[32], uint32_t patternA, uint32_t patternB,
                     int32_t* entry);
// Programs an entry as a port's coarse code and fine delay on a chip.
void ProgramRamTap(cQuillonChip& chip, int32_t port, const sRamTap& tap);
