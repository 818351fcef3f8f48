// The Kandor board's hardware object: brings the board up in its fixed order (the register base,
// the board-control registers, the board timer, the latch fields and hold relays, the DAC
// channels, then the object graph: memory-controller utility, acquisition variables, trigger-chip
// interfaces, calibrator, pulse relays, memory-controller variables and manager, acquisition
// status, sample-rate model, calibration manager, relay tables and the trigger driver), deletes
// everything in reverse at Exit with every global cleared, returns the board to idle before an
// acquisition run, and services the board's probe and input-overload events.
//
// An object that cannot be allocated stops the bring-up: the critical-error box names it and the
// instrument is asked to close, which shuts down in order over what was made.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "acquisition/acq_if.h"
#include "families/kandor/kandor_acq_status.h"
#include "families/kandor/kandor_calibrator.h"
#include "families/kandor/kandor_regs.h"
#include "trigger/drivers/krn_reg_port.h"
#include "trigger/drivers/vex_primary.h"

class cMuxingConfig;
class cHwQuillonMgr;
class cSourceTimingTable;
class cQuillonUtil;
class cTimerIF;

namespace Kandor {

class cKandorAcqHwVars;
class cKandorAcqSmplRate;
class cKandorMuxingConfig;
class cKandorCalMgr;
class cKandorSelfCal;
class cKandorWindowTemplate;
class cKandorKrnIF;
class cKandorLogicTrigIF;
class cKandorQuillonHwVars;
class cKandorTimerIF;
class cKandorVexIIIF;

// Bits of the acquisition board's control and event bytes, and of the display board's.
constexpr uint8_t kControlBringUp = 0x10, kControlOverloadEnable = 0x40;
constexpr uint8_t kEventProbe = 0x10, kEventOverload = 0x40;
constexpr int32_t kDisplayEventDoneBit = 5;
// The read-back register's overload bits, channel 1 to 4.
constexpr uint16_t kOverloadBits[4] = {0x100, 0x80, 0x40, 0x20};
// The overload's message (shown for the channel in style 3) and its two channel controls: the
// input impedance, set to 1 (1 Mohm), and the scale, set to the protection value (volts per
// division).
constexpr int32_t kMsgOverload = 59, kOverloadMessageStyle = 3;
constexpr int32_t kOverloadControl = 15, kProtectionControl = 3;

// What the board's events reach above the family: the probe manager, the channel controls and
// the remote sessions. The defaults: the probe manager's event, the controls by id, the channel's
// front end re-applied, and no remote report (the application installs the report).
class cKandorEventNeighbours {
 public:
  virtual ~cKandorEventNeighbours() = default;
  virtual void OnProbeEvent();
  // The channel's message 59 in style 3 and its controls 15 (1) and 3 (the protection value).
  virtual void MarkOverloaded(int32_t channel, float protection);
  // The remote sessions' overload event of the channel (319 + channel).
  virtual void ReportOverload(int32_t /*channel*/) {}
  virtual void ReapplyFrontEnd(int32_t channel);
  // The protection value of an overload: input 1's calibrated attenuation factor times its gain,
  // twice.
  virtual float ProtectionValue();
};
cKandorEventNeighbours& KandorEventNeighbours();  // never null
void InstallKandorEventNeighbours(std::unique_ptr<cKandorEventNeighbours> impl);

class cKandorHwObj : public cHwObj {
 public:
  cKandorHwObj();
  ~cKandorHwObj() override;

  void Init() override;
  void Exit() override;
  // The display board's shared NVRAM objects, then the sixteen relay actuation records.
  void CreateNvRam() override;
  void DeleteNvRam() override;
  void ResetBeforeAcquisition() override;
  // The board's events: probe (0x10) and input overload (0x40).
  void PollStatus() override;

  // The names of the steps bring-up made, in order (empty after Exit), and the one it could not
  // make (bring-up stops there).
  const std::vector<const char*>& BuiltObjects() const { return built_; }
  const std::vector<const char*>& MissingObjects() const { return missing_; }
  uint8_t* RegisterBase() const { return windows_.Base(); }
  int32_t Revision() const { return revision_; }
  cKandorCalMgr* CalMgr() const { return calMgr_.get(); }
  cKandorAcqSmplRate* SampleRate() const { return sampleRate_.get(); }
  const sKrnCalConstants& KrnConstants() const { return krnConstants_; }

 protected:
  // Runs before each step's allocations (tests make a step fail here).
  virtual void BeforeStep(const char* /*name*/) {}
  // The board revision: bits 6-9 of the board's flag word (16 while it cannot be read).
  virtual int32_t ReadRevision();

 private:
  // Runs a step of the bring-up: false (and the box shown, the close asked for) when it could
  // not allocate.
  bool Step(const char* name, const std::function<void()>& make);
  void ChooseWindows();
  void MakeTimer();
  void MakeLatchFields();
  void MakeGraphStart();
  void MakeTriggerInterfaces();
  void MakeMemoryControllers();
  // The muxing configuration over the sample-rate model, behind g_pMuxingConfig.
  void MakeMuxing();
  void MakeCalMgr();
  void MakeTrigDriver();
  // The window template over its timing table, and the family's loops in the loop table.
  void MakeAcquisition();
  void DeleteAll();

  std::unique_ptr<uint8_t[]> heapWindow_;
  sKandorWindows windows_;
  int32_t revision_ = 0;
  std::vector<const char*> built_, missing_;
  std::unique_ptr<cKandorTimerIF> timer_;
  cTimerIF* baseTimer_ = nullptr;
  cQuillonUtil* baseUtil_ = nullptr;
  std::unique_ptr<cQuillonUtil> quillonUtil_;
  std::unique_ptr<cKandorAcqHwVars> acqHwVars_;
  std::unique_ptr<cKandorVexIIIF> vexIF_;
  std::unique_ptr<cKandorKrnIF> krnIF_;
  std::unique_ptr<cKrnRegPort> krnPort_;
  std::unique_ptr<cKandorLogicTrigIF> logicIF_;
  std::unique_ptr<cHwReg<unsigned short>> serialData_;
  std::unique_ptr<cHwReg<unsigned int>> primaryReset_, krnReset_;
  sCalTransfer calTransfer_;
  std::unique_ptr<cCalTriggerRoute> calRoute_;
  std::unique_ptr<cHwQuillonMgr> quillonMgr_;
  std::unique_ptr<cKandorAcqSmplRate> sampleRate_;
  std::unique_ptr<cKandorMuxingConfig> muxing_;
  cMuxingConfig* baseMuxing_ = nullptr;
  std::unique_ptr<cKandorCalMgr> calMgr_;
  std::unique_ptr<cKandorSelfCal> selfCal_;
  std::unique_ptr<cSourceTimingTable> timing_;
  std::unique_ptr<cKandorWindowTemplate> template_;
  sKrnCalConstants krnConstants_;
  sVexDelayCoefficients clockDelays_[4] = {}, dataDelays_[4] = {};
  bool ownsTrigDriver_ = false;
};

// The family's objects (null outside bring-up and exit).
extern cKandorHwObj* g_pKandorHwObj;
extern cKandorAcqHwVars* gKandorAcqHwVars;
extern cKandorQuillonHwVars* gKandorQuillonHwVars;
extern cKandorVexIIIF* gKandorVexIIIF;
extern cKandorKrnIF* gKandorKrnIF;
extern cKandorLogicTrigIF* gKandorLogicTrigIF;

}  // namespace Kandor
