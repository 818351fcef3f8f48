#include "acquisition/acq_if.h"

#include <new>

#include "acquisition/nvram.h"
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
cHSAcqStatus* g_pAcqStatus = nullptr;
uint8_t g_AcqCycleNvramValue = 0;
std::atomic<int32_t> g_GpibDefaultAddress{0};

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

cHwObj::~cHwObj() = default;

void cHwObj::Init() {
  TraceStartupCall("cHwObj::Init");
  CreateNvRam();
}

void cHwObj::Shutdown() { TraceStartupCall("cHwObj::Shutdown"); }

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

void cHSAcqStatus::SetStopRequest(int32_t on) {
  TraceStartupCall("cHSAcqStatus::SetStopRequest");
  std::lock_guard<std::mutex> hold(lock_);
  stopRequest_ = on == 1 ? 1 : 0;
}

void cHSAcqStatus::SetHold(int32_t on) {
  std::lock_guard<std::mutex> hold(lock_);
  hold_ = on == 1 ? 1 : 0;
}

uint32_t cHSAcqStatus::Read() { return word_.load(); }

int32_t cHSAcqStatus::IsDone(uint32_t status) const {
  if (hold_.load()) return 0;
  if ((status & 0x280u) == 0x80u) return 1;
  return (status & 0x80u) && alternateDone_.load() ? 1 : 0;
}

int32_t cHSAcqStatus::IsTriggered(uint32_t status) { return (status & 8u) == 0 ? 1 : 0; }

std::unique_ptr<cDataStrategy> cAcqIF::CreateDataStrategy(int32_t hardware) {
  if (hardware == 1) return std::unique_ptr<cDataStrategy>(new (std::nothrow) cHwDataStrategy);
  return std::unique_ptr<cDataStrategy>(new (std::nothrow) cSWReducerDataStrategy);
}

void CreateAcqObjects(int32_t modelIndex) {
  TraceStartupCall("CreateAcqObjects");
  (void)modelIndex;  // every family answers with the base objects until the families exist
  if (!g_pAcqIF) g_pAcqIF = new cAcqIF;
  if (!g_pHwObj) g_pHwObj = new cHwObj;
  if (!g_pUserIntIF) g_pUserIntIF = new cUserIntIF;
  if (!g_pAcqStatus) g_pAcqStatus = new cHSAcqStatus;
  if (!g_pWindowTemplate) g_pWindowTemplate = new cWindowTemplate;
  if (!g_pMuxingConfig) g_pMuxingConfig = new cMuxingConfig;
}

void DeleteAcqObjects() {
  TraceStartupCall("DeleteAcqObjects");
  delete g_pAcqIF;
  g_pAcqIF = nullptr;
  delete g_pUserIntIF;
  g_pUserIntIF = nullptr;
  if (g_pHwObj) {
    g_pHwObj->DeleteNvRam();
    delete g_pHwObj;
    g_pHwObj = nullptr;
  }
  delete g_pAcqStatus;
  g_pAcqStatus = nullptr;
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
