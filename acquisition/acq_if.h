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
#include <cstdint>
#include <memory>
#include <vector>

#include "acquisition/acq_status.h"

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
  // The calibrated offset of a channel's offset DAC, volts (the base has no calibration: 0).
  virtual double GetChannelCalOffset(int32_t channel);
  // A new data strategy for the caller to own: 1 the hardware data path of acquired signals,
  // 0 the software reducer of stored signals. Null only when it cannot be allocated.
  virtual std::unique_ptr<cDataStrategy> CreateDataStrategy(int32_t hardware);
};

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
  virtual void DeleteNvRam();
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
};

extern cAcqIF* g_pAcqIF;
extern cHwObj* g_pHwObj;
extern cUserIntIF* g_pUserIntIF;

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
