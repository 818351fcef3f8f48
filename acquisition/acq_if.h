// The board-family objects the rest of the system reaches the acquisition hardware through: the
// acquisition interface (cAcqIF), the hardware object (cHwObj), the user-interface hooks
// (cUserIntIF) and the acquisition status (acquisition/acq_status.h), one process-wide object
// each, made by CreateAcqObjects for the model and deleted by DeleteAcqObjects. Null before the
// start-up made them.
//
// The base classes answer for a board without family-specific behaviour; the board families
// derive from them and CreateAcqObjects makes the family's objects. This holds the operations
// the start-up and the shutdown call; the others are added here.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "acquisition/acq_status.h"

class cDataStrategy;
struct sGroupTag;
struct sOffsetLimits;
struct sRelayActuations;
struct sSignalSet;

// The time-per-division limits of the family's timebase (seconds).
struct sTimebaseLimits {
  float min, max, resolution, knobStep;
};
// The horizontal position limits (seconds).
struct sPositionLimits {
  double min, max, resolution;
};

struct sAcqRecord;

// A cycle function of the acquisition thread: returns a cycle result (acquisition/acq_loop.h).
using AcqCycleFn = int32_t (*)();

class cAcqIF {
 public:
  virtual ~cAcqIF() = default;
  // The family's initialisation, run by the factory right after it made the objects.
  virtual void Init() {}
  // The control-group descriptor of group 40 (the family's service settings), handed to the
  // control database before it fills its descriptors. Null when the family has none of its own
  // (the base class): the database's own table of the group is used.
  virtual const sGroupTag* GetCapabilityRecord();
  // The channel skews' limits {low, high, resolution, step} in seconds (default:
  // DefaultSkewLimits).
  virtual void GetSkewLimits(sOffsetLimits* out);
  // Spare family hooks.
  virtual void NotifyHook(int32_t, int32_t, int32_t) {}
  virtual int32_t QueryHook(int32_t, int32_t, int32_t, int32_t) { return 0; }
  // Depths in samples: a math function's largest record, the acquisition memory, the largest
  // acquisition record, and the depth the display's filter chain works in pieces of half of.
  virtual int32_t GetMaxFunctionDepth() { return 16777216; }
  virtual int32_t GetMaxMemoryDepth() { return 33554432; }
  virtual int32_t GetMaxAcqDepth() { return 33554432; }
  virtual int32_t GetMaxDisplayDepth() { return 67108864; }
  // The largest memory depth, on every family.
  virtual int32_t GetMemoryDepthLimit() { return 33554432; }
  // Index into the family's sample-interval table; with 0 the fastest sample interval's.
  virtual int32_t GetSampleRateCode(int32_t /*which*/) { return 0; }
  // The sample-rate class (0-3) of a signal's raw record, which selects the correction and
  // reconstruction filters: 0 unless it is a new real-time record; by the ratio r of its sample
  // interval to the family's reference, 3 up to 1.001, 2 up to 2.001, 1 up to 4.001, else 0.
  // Kandor reports only 3 or 0.
  virtual int32_t SelectCorrectionFilter(int32_t signal);
  virtual int32_t GetFilterColumn(int32_t) { return 0; }
  virtual double GetMinSampleInterval() { return 0.0; }
  // Called by the family inner loops after a pass.
  virtual void UpdateFrontEnd(int32_t) {}
  // The sample step of a decimating signal callback.
  virtual int32_t GetSampleBlockSize() { return 32; }
  // A word of the family's front-panel test state.
  virtual int32_t GetFrontPanelKind() { return 0; }
  // Marks the acquisition loop running (the run-state flag := 1).
  virtual void SetAcqRunning();
  // Stops acquiring: clears the run-state flag, then AbortAcquisition.
  virtual void StopAcquisition();
  // The board revision word ("FW Rev: %x" in service reports).
  virtual uint32_t GetFirmwareRevision() { return 0; }
  virtual void SetExtendedFeatures(int32_t /*on*/) {}
  // The service "Execute Test" operations: the family's trigger debug write (the first and
  // fourth words are the family's to read or not) and one pulse of its test latch.
  virtual void TriggerDebugWrite(int32_t /*first*/, int32_t /*select*/, int32_t /*pattern*/,
                                 int32_t /*fourth*/) {}
  virtual void SetTestLatch() {}
  // Tolvi input-mode hooks.
  virtual void SetInputModeA(int32_t) {}
  virtual void SetInputModeB(int32_t) {}
  virtual int32_t GetInputMode() { return 0; }
  // The family's self-test objects: made once after the board bring-up, deleted at shutdown.
  virtual void CreateSelfTestObjects();
  virtual void DeleteSelfTestObjects();
  // The front-panel test state: reset (and any cursor clipping released), ended (the dialogs
  // call it when they open and close; the base resets), one word cleared.
  virtual void BeginFrontPanelTest() {}
  virtual void EndFrontPanelTest() { BeginFrontPanelTest(); }
  virtual int32_t FamilyPairQuery(int32_t, int32_t) { return 0; }
  virtual void ResetFrontPanelTest() {}
  virtual double GetSensorLimitLow(int32_t /*key*/) { return 0.0; }
  virtual double GetSensorLimitHigh(int32_t /*key*/) { return 0.0; }
  virtual void SetTrigChipParam(int32_t /*source*/, int32_t /*value*/, int32_t /*word*/) {}
  virtual int32_t HasRelayBoard() { return 0; }
  // The input relays' actuation counts (false: the board has no relays) and the preset of every
  // relay counter of hardware input 0-3.
  virtual bool GetRelayActuations(sRelayActuations* /*out*/) { return false; }
  virtual void SetRelayActuations(int32_t /*input*/, uint32_t /*count*/) {}
  virtual int32_t GetRelayStates(void* /*out*/, const void* /*in*/, void* /*outList*/) {
    return 0;
  }
  // Fills the user-message entries of the calibration connection prompts.
  virtual void RegisterCalMessages();
  // Builds the family's channel masks; called once when the acquisition thread starts.
  virtual void BuildChannelMasks() {}
  // One step of the periodic self-calibration; non-zero means go on acquiring.
  virtual int32_t RunPeriodicSelfCal(int32_t) { return 1; }
  // Enables the board's acquisition interrupts (near the end of the start-up).
  virtual void EnableAcqInterrupts();
  virtual double GetExtTrigCalValue(int32_t, int32_t) { return 0.0; }
  // The memory-controller chip states around a calibration.
  virtual void SaveHardwareState() {}
  virtual void RestoreHardwareState() {}
  // Routes the calibration signal (modes 0-4), and switches it off.
  virtual void SetCalSignalMode(int32_t /*mode*/) {}
  virtual void CalSignalOff() {}
  // Non-zero when the sample clock now runs from the asked reference (1 the external 10 MHz
  // reference, 0 the internal one); the base accepts only the internal one.
  virtual int32_t SelectExternalReference(int32_t on);
  // The acquisition's own time offset of a source's channel, seconds.
  virtual double GetChannelTimeOffset(int32_t source);
  // Fills a new acquisition record: hold word cleared, the window record of the window shown
  // (the zoom window while timebase control 2 is on), the main and trigger-qualified loops of
  // the window's loop kind and the averaging control (the roll loop in roll mode), no completion
  // callback, the find-first-trigger loop current.
  virtual void InitAcqRecord(sAcqRecord* record);
  // Zero when a source's channel state does not fit the record's window record.
  virtual int32_t CheckChannelStates(sAcqRecord* /*record*/) { return 1; }
  // False only while the single cycle is installed in a single-shot mode.
  virtual bool IsRepetitive();
  // Whether the analysis state survives a resume: zero makes ResumeAcquisition reset the
  // analyzer; non-zero makes the first-trigger loop's no-trigger notice run it once.
  virtual int32_t KeepsAnalyzerOnResume() { return 0; }
  // Family latch bits pulsed by the memory-controller utility, and a fourth family latch.
  virtual void SetLatchA(int32_t) {}
  virtual void SetLatchB(int32_t) {}
  virtual void SetLatchC(int32_t) {}
  virtual void SetLatchD(int32_t) {}
  // The channel's calibrated offset, volts.
  virtual double GetChannelCalOffset(int32_t /*channel*/) { return 0.0; }
  // The remote service commands and queries: a status word whose low 16 bits are the command
  // language's error number (0 success). 1-3 and 6-10 are the operations every family shares
  // (acquisition/acq_service.h); the others' meanings are the families'. The words the
  // command stubs pass to the memory-controller chip tools: `params` is the command's node
  // value table (int16: entry 0 the chip, entry 1 the register), `reply` the query's reply slot
  // (const char**; a block query's sServiceBlockReply*):
  //   4 board temperature query, 5 empty query   context, reply
  //   11 write register   context, params, value, flag, (unused)
  //   12 read register    context, params, reply
  //   13 write byte       context, params, offset, value
  //   14 read byte        context, params, offset, reply
  //   15 fill bytes       context, params, offset, value, count
  //   16 read block       context, params, offset, count, reply
  //   17-20 the same on the selected chip: read byte (context, offset, reply), write byte
  //   (context, offset, value), read block (context, offset, count, reply), fill bytes
  //   (context, offset, value, count)
  virtual uint32_t ServiceCmd1(intptr_t, intptr_t, intptr_t);
  virtual uint32_t ServiceCmd2(intptr_t, intptr_t);
  virtual uint32_t ServiceCmd3(intptr_t, intptr_t);
  virtual uint32_t ServiceCmd4(intptr_t, intptr_t) { return 0; }
  virtual uint32_t ServiceCmd5(intptr_t, intptr_t) { return 0; }
  virtual uint32_t ServiceCmd6(intptr_t, intptr_t, intptr_t, intptr_t);
  virtual uint32_t ServiceCmd7(intptr_t, intptr_t);
  virtual uint32_t ServiceCmd8(intptr_t, intptr_t, intptr_t);
  virtual uint32_t ServiceCmd9(intptr_t, intptr_t, intptr_t);
  virtual uint32_t ServiceCmd10(intptr_t, intptr_t);
  virtual uint32_t ServiceCmd11(intptr_t, intptr_t, intptr_t, intptr_t, intptr_t) { return 0; }
  virtual uint32_t ServiceCmd12(intptr_t, intptr_t, intptr_t) { return 0; }
  virtual uint32_t ServiceCmd13(intptr_t, intptr_t, intptr_t, intptr_t) { return 0; }
  virtual uint32_t ServiceCmd14(intptr_t, intptr_t, intptr_t, intptr_t) { return 0; }
  virtual uint32_t ServiceCmd15(intptr_t, intptr_t, intptr_t, intptr_t, intptr_t) { return 0; }
  virtual uint32_t ServiceCmd16(intptr_t, intptr_t, intptr_t, intptr_t, intptr_t) { return 0; }
  virtual uint32_t ServiceCmd17(intptr_t, intptr_t, intptr_t) { return 0; }
  virtual uint32_t ServiceCmd18(intptr_t, intptr_t, intptr_t) { return 0; }
  virtual uint32_t ServiceCmd19(intptr_t, intptr_t, intptr_t, intptr_t) { return 0; }
  virtual uint32_t ServiceCmd20(intptr_t, intptr_t, intptr_t, intptr_t) { return 0; }
  // Tolvi front-end register file.
  virtual uint16_t ReadFrontEndReg(intptr_t, intptr_t, intptr_t) { return 0; }
  virtual uint16_t WriteFrontEndReg(intptr_t, intptr_t, intptr_t) { return 0; }
  // The cycle functions of the acquisition thread (the same for every family).
  virtual AcqCycleFn GetRunCycle();
  virtual AcqCycleFn GetSingleCycle();
  virtual AcqCycleFn GetDigitizeCycle();
  // The family's front-panel event handler, or null.
  using PanelEventHandler = void (*)(uint32_t keyWord);
  virtual PanelEventHandler GetPanelEventHandler();
  // Raw front-panel codes: mapped, and tested (the base takes every code as it is).
  virtual uint32_t MapPanelCode(uint32_t code) { return code; }
  virtual bool IsValidPanelCode(uint32_t /*code*/) { return true; }
  virtual void OnPanelIdle() {}
  // Time offset of the external trigger input, seconds.
  virtual double GetExtTrigTimeOffset() { return 0.0; }
  virtual void SetTriggerPathLatch(int32_t) {}
  // The delay correction of a trigger path, seconds (index 4: through the secondary trigger chip;
  // flag 1 with its delay elements bypassed).
  virtual double GetTrigPathCalValue(int32_t /*index*/, int32_t /*flag*/) { return 0.0; }
  virtual int32_t CheckMeasureNode() { return 0; }

  // What the horizontal and acquisition settings ask of the family. The base class answers for a
  // board with the Kandor memory (depths 1 to 33554432 in powers of two).
  virtual sTimebaseLimits GetTimebaseLimits();
  virtual sPositionLimits GetPositionLimits();
  // The ascending table of memory depths the family offers and its length.
  virtual void GetMemoryDepthTable(const int32_t** table, int32_t* count);
  // The fixed record depth: digital records, and the cap of the depth in equivalent time.
  virtual int32_t GetFixedDigitalDepth();
  // The sampling modes the family allows (0 equivalent time, 1 real time).
  virtual const sSignalSet& GetSamplingModeSet();
  // A new data strategy for the caller to own: 1 the hardware data path of acquired signals,
  // 0 the software reducer of stored signals. Null only when it cannot be allocated.
  virtual std::unique_ptr<cDataStrategy> CreateDataStrategy(int32_t hardware);
};

// The service forwarders of the remote command stubs: each calls the operation of the
// acquisition interface with its arguments (0 before the interface exists).
extern "C" {
uint32_t AcqServiceCmd1(intptr_t a0, intptr_t a1, intptr_t a2);
uint32_t AcqServiceCmd2(intptr_t a0, intptr_t a1);
uint32_t AcqServiceCmd3(intptr_t a0, intptr_t a1);
uint32_t AcqServiceCmd4(intptr_t a0, intptr_t a1);
uint32_t AcqServiceCmd5(intptr_t a0, intptr_t a1);
uint32_t AcqServiceCmd6(intptr_t a0, intptr_t a1, intptr_t a2, intptr_t a3);
uint32_t AcqServiceCmd7(intptr_t a0, intptr_t a1);
uint32_t AcqServiceCmd8(intptr_t a0, intptr_t a1, intptr_t a2);
uint32_t AcqServiceCmd9(intptr_t a0, intptr_t a1, intptr_t a2);
uint32_t AcqServiceCmd10(intptr_t a0, intptr_t a1);
uint32_t AcqServiceCmd11(intptr_t a0, intptr_t a1, intptr_t a2, intptr_t a3, intptr_t a4);
uint32_t AcqServiceCmd12(intptr_t a0, intptr_t a1, intptr_t a2);
uint32_t AcqServiceCmd13(intptr_t a0, intptr_t a1, intptr_t a2, intptr_t a3);
uint32_t AcqServiceCmd14(intptr_t a0, intptr_t a1, intptr_t a2, intptr_t a3);
uint32_t AcqServiceCmd15(intptr_t a0, intptr_t a1, intptr_t a2, intptr_t a3, intptr_t a4);
uint32_t AcqServiceCmd16(intptr_t a0, intptr_t a1, intptr_t a2, intptr_t a3, intptr_t a4);
uint32_t AcqServiceCmd17(intptr_t a0, intptr_t a1, intptr_t a2);
uint32_t AcqServiceCmd18(intptr_t a0, intptr_t a1, intptr_t a2);
uint32_t AcqServiceCmd19(intptr_t a0, intptr_t a1, intptr_t a2, intptr_t a3);
uint32_t AcqServiceCmd20(intptr_t a0, intptr_t a1, intptr_t a2, intptr_t a3);
uint16_t AcqReadFrontEndReg(intptr_t a0, intptr_t a1, intptr_t a2);
uint16_t AcqWriteFrontEndReg(intptr_t a0, intptr_t a1, intptr_t a2);
}

template <class T>
class cHwReg;
class cHSTempSensor;

// An entry of the hardware object's register list: a 32-bit board register and its key, the
// register's byte offset in the board's register window.
struct sHwRegObj {
  int32_t key;
  std::unique_ptr<cHwReg<unsigned int>> reg;
};

// The board's hardware object: brings the board up, owns the NVRAM objects, resets the hardware
// before acquisition and polls board status. The base keeps a list of 32-bit board registers by
// key, so that family code can make registers at bring-up and find them later by their offset;
// it owns the registers of its list.
class cHwObj {
 public:
  cHwObj();
  virtual ~cHwObj();
  cHwObj(const cHwObj&) = delete;
  cHwObj& operator=(const cHwObj&) = delete;

  // Brings the board up; called once at start-up. Makes the NVRAM objects.
  virtual void Init();
  // The board's shutdown step.
  virtual void Exit();
  // Make and delete the display board's NVRAM stream and byte cells (acquisition/nvram.h).
  virtual void CreateNvRam();
  // Deletes them after a flush.
  virtual void DeleteNvRam();
  // Makes what was written to them lasting (cHwNvRam::Flush); nothing in the base.
  virtual void FlushNvRam() {}
  // The board temperature in degrees Celsius: the reading of the board's temperature sensor at
  // its lowest resolution (8 bits), or room temperature (25) while the board has given none.
  virtual double ReadTemperature();
  // Called by the acquisition thread before it starts cycling.
  virtual void ResetBeforeAcquisition();
  // Polls the board status once.
  virtual void PollStatus();

  // The board's register window; set before registers are added.
  void SetWindowBase(volatile void* base) { windowBase_ = static_cast<volatile uint8_t*>(base); }
  volatile uint8_t* GetWindowBase() const { return windowBase_; }
  // Makes a register at window base + offset and adds it to the list (a key added twice has two
  // entries); answers the register.
  cHwReg<unsigned int>* AddReg(int32_t offset);
  // The register of the first entry with the key; null when there is none.
  cHwReg<unsigned int>* FindReg(int32_t key) const;
  // Deletes every register of the list and empties it.
  void ClearRegs();
  size_t RegCount() const { return regs_.size(); }
  // The sensor ReadTemperature answers with, made by the family's bring-up on its serial output
  // and not owned here (null: none).
  void SetTemperatureSensor(cHSTempSensor* sensor) { tempSensor_ = sensor; }

 private:
  volatile uint8_t* windowBase_ = nullptr;
  cHSTempSensor* tempSensor_ = nullptr;
  std::vector<sHwRegObj> regs_;
};

// Signal ids 4 to 35 are the digital channels.
bool IsDigitalChannelId(int32_t id);

class cUserIntIF {
 public:
  virtual ~cUserIntIF() = default;
  // Binds the family's front-panel keys to controls, once the control groups exist.
  virtual void RegisterControls();
  // Sets the front-panel lamps the family drives from the trigger and display settings; run
  // where the trigger settings refresh the front-panel user interface.
  virtual void UpdatePanelIndicators() {}
  // The dialog id of the family's own dialog of a kind (4 channel setup, 5 acquisition setup);
  // 0 for a kind the family has no dialog of.
  virtual int32_t GetDialogIdByKind(int32_t /*kind*/) { return 0; }
};

extern cAcqIF* g_pAcqIF;
extern cHwObj* g_pHwObj;
extern cUserIntIF* g_pUserIntIF;

// CreateAcqObjects and DeleteAcqObjects: acquisition/acq_factory.h.

// Finds the board's PCI bridges, programs their configuration registers and copies their
// settings (start-up, with the hardware present).
void ConfigurePciBridges();

// The acquisition cycle's byte of board NVRAM: writes `value` and keeps what reads back.
uint8_t WriteAcqCycleNvramByte(uint8_t value);
extern uint8_t g_AcqCycleNvramValue;

// The GPIB default address, set to 7 by the start-up before the remote interface starts.
extern std::atomic<int32_t> g_GpibDefaultAddress;
