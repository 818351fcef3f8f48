// The board-family objects the rest of the system reaches the acquisition hardware through: the
// acquisition interface (cAcqIF), the hardware object (cHwObj), the user-interface hooks
// (cUserIntIF) and the acquisition status (cHSAcqStatus), one process-wide object each, made by
// CreateAcqObjects for the model and deleted by DeleteAcqObjects. Null before the start-up made
// them.
//
// The base classes answer for a board without family-specific behaviour; the board families
// derive from them and CreateAcqObjects makes the family's objects. This holds the operations
// the start-up and the shutdown call; the others are added here.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

class cDataStrategy;
struct sGroupTag;
struct sSignalSet;

// The time-per-division limits of the family's timebase (seconds).
struct sTimebaseLimits {
  float min, max, resolution, knobStep;
};
// The horizontal position limits (seconds).
struct sPositionLimits {
  double min, max, resolution;
};

class cAcqIF {
 public:
  virtual ~cAcqIF() = default;
  // The control-group descriptor of group 40 (the family's service settings), handed to the
  // control database before it fills its descriptors. Null when the family has none of its own
  // (the base class): the database's own table of the group is used.
  virtual const sGroupTag* GetCapabilityRecord();
  // The family's self-test objects: made once after the board bring-up, deleted at shutdown.
  virtual void CreateSelfTestObjects();
  virtual void DeleteSelfTestObjects();
  // Fills the user-message entries of the calibration connection prompts.
  virtual void RegisterCalMessages();
  // Enables the board's acquisition interrupts (near the end of the start-up).
  virtual void EnableAcqInterrupts();
  // The family's front-panel event handler, or null.
  using PanelEventHandler = void (*)(uint32_t keyWord);
  virtual PanelEventHandler GetPanelEventHandler();
  // Whether the analysis state survives an acquisition restart.
  virtual int32_t KeepsAnalysisOnRestart();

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
  // Non-zero when the sample clock now runs from the asked reference (1 the external 10 MHz
  // reference, 0 the internal one); the base accepts only the internal one.
  virtual int32_t SelectExternalReference(int32_t on);
  // The acquisition's own time offset of a source's channel, seconds.
  virtual double GetChannelTimeOffset(int32_t source);
  // A new data strategy for the caller to own: 1 the hardware data path of acquired signals,
  // 0 the software reducer of stored signals. Null only when it cannot be allocated.
  virtual std::unique_ptr<cDataStrategy> CreateDataStrategy(int32_t hardware);
};

class cHwObj {
 public:
  virtual ~cHwObj();
  // Brings the board up; called once at start-up. Makes the NVRAM objects.
  virtual void Init();
  // The board's shutdown step.
  virtual void Shutdown();
  // Make and delete the display board's NVRAM stream and byte cells (acquisition/nvram.h).
  void CreateNvRam();
  void DeleteNvRam();
  // Polls the board status once.
  virtual void PollStatus();
};

class cUserIntIF {
 public:
  virtual ~cUserIntIF() = default;
  // Binds the family's front-panel keys to controls, once the control groups exist.
  virtual void RegisterControls();
};

// The acquisition status: the stop-request and hold flags change only under its own lock.
class cHSAcqStatus {
 public:
  virtual ~cHSAcqStatus() = default;
  // Stop request := 1 when `on` is 1, else 0. The acquisition thread serves a set request before
  // its next cycle.
  void SetStopRequest(int32_t on);
  int32_t GetStopRequest() const { return stopRequest_.load(); }
  void SetHold(int32_t on);
  int32_t GetHold() const { return hold_.load(); }
  // The alternate-done flag: bit 7 alone then counts as done.
  void SetAlternateDone(int32_t on) { alternateDone_.store(on ? 1 : 0); }
  int32_t GetAlternateDone() const { return alternateDone_.load(); }

  // The current status word (the family reads its register; the base answers the word the
  // board without a family of its own was given with SetStatusWord).
  virtual uint32_t Read();
  void SetStatusWord(uint32_t word) { word_.store(word); }
  // Non-zero when the record is complete: (status AND 0x280) = 0x80, or bit 7 set while the
  // alternate-done flag is set; only while the hold flag is clear.
  int32_t IsDone(uint32_t status) const;
  // Non-zero when a real trigger made the record (bit 3 clear); zero for an auto-triggered one.
  static int32_t IsTriggered(uint32_t status);

  // Abort: tells the board to stop the acquisition; IsStopped says whether it has; Rearm resets
  // the memory-controller chips and the acquisition logic and arms the status again. The base
  // has nothing running.
  virtual void Abort() {}
  virtual bool IsStopped() { return true; }
  virtual void Rearm() {}

 private:
  std::mutex lock_;
  std::atomic<int32_t> stopRequest_{0};
  std::atomic<int32_t> hold_{0};
  std::atomic<int32_t> alternateDone_{0};
  std::atomic<uint32_t> word_{0x88};  // done, auto-triggered
};

extern cAcqIF* g_pAcqIF;
extern cHwObj* g_pHwObj;
extern cUserIntIF* g_pUserIntIF;
extern cHSAcqStatus* g_pAcqStatus;

// Creates the objects of the family the model index selects (5-20 Kandor, 21-24 Velmar, 25
// Tolvi); DeleteAcqObjects frees them at shutdown (the hardware object deletes its NVRAM
// objects first).
void CreateAcqObjects(int32_t modelIndex);
void DeleteAcqObjects();

// Finds the board's PCI bridges, programs their configuration registers and copies their
// settings (start-up, with the hardware present).
void ConfigurePciBridges();

// The acquisition cycle's byte of board NVRAM: writes `value` and keeps what reads back.
uint8_t WriteAcqCycleNvramByte(uint8_t value);
extern uint8_t g_AcqCycleNvramValue;

// The GPIB default address, set to 7 by the start-up before the remote interface starts.
extern std::atomic<int32_t> g_GpibDefaultAddress;
