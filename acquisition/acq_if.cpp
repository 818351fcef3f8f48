#include "acquisition/acq_if.h"

#include <new>

#include "acquisition/hw_reg.h"
#include "acquisition/nvram.h"
#include "acquisition/temp_sensor.h"
#include "acquisition/window_template.h"
#include "core/options.h"
#include "core/signal_set.h"
#include "core/startup_trace.h"
#include "drivers/scope_device.h"
#include "signals/hw_data_strategy.h"
#include "signals/reducer_strategy.h"

cAcqIF* g_pAcqIF = nullptr;
cHwObj* g_pHwObj = nullptr;
cUserIntIF* g_pUserIntIF = nullptr;
uint8_t g_AcqCycleNvramValue = 0;
std::atomic<int32_t> g_GpibDefaultAddress{0};

namespace {
// The board without a family of its own has no register window: its registers are ordinary
// memory, so its status register reads back what the control register was given. The status and
// the control register are one word of it.
constexpr int32_t kStandInStatusReg = 0;
constexpr size_t kStandInWindowWords = 4;
std::unique_ptr<uint32_t[]> g_standInWindow;

// The temperature the board without sensors answers (degrees Celsius).
constexpr double kRoomTemperature = 25.0;
// The board sensor is read at its lowest resolution: the shortest conversion.
constexpr int32_t kTemperatureResolution = cHSTempSensor::kLowestResolution;

// Signal ids of the digital channels.
constexpr int32_t kFirstDigitalId = 4;
constexpr int32_t kLastDigitalId = 35;
}  // namespace

const sGroupTag* cAcqIF::GetCapabilityRecord() {
  TraceStartupCall("cAcqIF::GetCapabilityRecord");
  return nullptr;
}

void cAcqIF::CreateSelfTestObjects() { TraceStartupCall("cAcqIF::CreateSelfTestObjects"); }

void cAcqIF::DeleteSelfTestObjects() { TraceStartupCall("cAcqIF::DeleteSelfTestObjects"); }

void cAcqIF::RegisterCalMessages() { TraceStartupCall("cAcqIF::RegisterCalMessages"); }

void cAcqIF::EnableAcqInterrupts() { TraceStartupCall("cAcqIF::EnableAcqInterrupts"); }

cAcqIF::PanelEventHandler cAcqIF::GetPanelEventHandler() { return nullptr; }

int32_t cAcqIF::KeepsAnalysisOnRestart() { return 0; }

sTimebaseLimits cAcqIF::GetTimebaseLimits() { return {5e-11f, 20.0f, 1e-12f, 0.0f}; }

sPositionLimits cAcqIF::GetPositionLimits() { return {-200.0, 200.0, 1e-11}; }

void cAcqIF::GetMemoryDepthTable(const int32_t** table, int32_t* count) {
  static const int32_t kDepths[] = {1,      2,      4,      8,       16,      32,      64,
                                    128,    256,    512,    1024,    2048,    4096,    8192,
                                    16384,  32768,  65536,  131072,  262144,  524288,  1048576,
                                    2097152, 4194304, 8388608, 16777216, 33554432};
  if (table) *table = kDepths;
  if (count) *count = static_cast<int32_t>(sizeof kDepths / sizeof kDepths[0]);
}

int32_t cAcqIF::GetFixedDigitalDepth() { return 8192; }

const sSignalSet& cAcqIF::GetSamplingModeSet() {
  static const sSignalSet kBoth(2, 2);
  return kBoth;
}

int32_t cAcqIF::SelectExternalReference(int32_t on) { return on ? 0 : 1; }

double cAcqIF::GetChannelTimeOffset(int32_t) { return 0.0; }

double cAcqIF::GetChannelCalOffset(int32_t) { return 0.0; }

cHwObj::cHwObj() = default;

cHwObj::~cHwObj() { ClearRegs(); }

void cHwObj::Init() {
  TraceStartupCall("cHwObj::Init");
  CreateNvRam();
}

void cHwObj::Exit() { TraceStartupCall("cHwObj::Exit"); }

double cHwObj::ReadTemperature() {
  return tempSensor_ ? tempSensor_->ReadTemperature(kTemperatureResolution) : kRoomTemperature;
}

void cHwObj::ResetBeforeAcquisition() {}

cHwReg<unsigned int>* cHwObj::AddReg(int32_t offset) {
  regs_.push_back({offset, std::make_unique<cHwReg<unsigned int>>(windowBase_ + offset, 0)});
  return regs_.back().reg.get();
}

cHwReg<unsigned int>* cHwObj::FindReg(int32_t key) const {
  for (const sHwRegObj& r : regs_)
    if (r.key == key) return r.reg.get();
  return nullptr;
}

void cHwObj::ClearRegs() {
  regs_.clear();
  regs_.shrink_to_fit();
}

bool IsDigitalChannelId(int32_t id) { return id >= kFirstDigitalId && id <= kLastDigitalId; }

void cHwObj::CreateNvRam() {
  TraceStartupCall("cHwObj::CreateNvRam");
  CreateDisplayNvRam(g_pBoardWindow);
  // Without a board the memory that stands in for its window forgets: the file store keeps it.
  if (!g_HwPresent) AttachNvRamStore(g_pBoardWindow);
}

void cHwObj::DeleteNvRam() {
  TraceStartupCall("cHwObj::DeleteNvRam");
  DetachNvRamStore();
  DeleteDisplayNvRam();
}

void cHwObj::PollStatus() {}

void cUserIntIF::RegisterControls() { TraceStartupCall("cUserIntIF::RegisterControls"); }

std::unique_ptr<cDataStrategy> cAcqIF::CreateDataStrategy(int32_t hardware) {
  if (hardware == 1) return std::unique_ptr<cDataStrategy>(new (std::nothrow) cHwDataStrategy);
  return std::unique_ptr<cDataStrategy>(new (std::nothrow) cSWReducerDataStrategy);
}

void CreateAcqObjects(int32_t modelIndex) {
  TraceStartupCall("CreateAcqObjects");
  (void)modelIndex;  // every family answers with the base objects until the families exist
  if (!g_pAcqIF) g_pAcqIF = new cAcqIF;
  if (!g_pHwObj) {
    g_standInWindow = std::make_unique<uint32_t[]>(kStandInWindowWords);
    g_pHwObj = new cHwObj;
    g_pHwObj->SetWindowBase(g_standInWindow.get());
    g_pHwObj->AddReg(kStandInStatusReg);
  }
  if (!g_pUserIntIF) g_pUserIntIF = new cUserIntIF;
  if (!g_pAcqStatus) {
    cHwReg<unsigned int>* reg = g_pHwObj->FindReg(kStandInStatusReg);
    g_pAcqStatus = new cHSAcqStatus(reg, reg);
  }
  if (!g_pWindowTemplate) g_pWindowTemplate = new cWindowTemplate;
  if (!g_pMuxingConfig) g_pMuxingConfig = new cMuxingConfig;
}

void DeleteAcqObjects() {
  TraceStartupCall("DeleteAcqObjects");
  delete g_pAcqIF;
  g_pAcqIF = nullptr;
  delete g_pUserIntIF;
  g_pUserIntIF = nullptr;
  // The status refers to the hardware object's registers: it goes first.
  delete g_pAcqStatus;
  g_pAcqStatus = nullptr;
  if (g_pHwObj) {
    g_pHwObj->DeleteNvRam();
    delete g_pHwObj;
    g_pHwObj = nullptr;
  }
  g_standInWindow.reset();
  delete g_pWindowTemplate;
  g_pWindowTemplate = nullptr;
  delete g_pMuxingConfig;
  g_pMuxingConfig = nullptr;
}

void ConfigurePciBridges() { TraceStartupCall("ConfigurePciBridges"); }

uint8_t WriteAcqCycleNvramByte(uint8_t value) {
  TraceStartupCall("WriteAcqCycleNvramByte");
  if (!g_pNvAcqCycleByte) return 0;
  g_pNvAcqCycleByte->Write(value);
  g_AcqCycleNvramValue = g_pNvAcqCycleByte->Read();
  return g_AcqCycleNvramValue;
}
