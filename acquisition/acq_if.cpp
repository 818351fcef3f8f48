/*
 * Supplies the base answers of the acquisition interface, hardware object and user-interface
 * hooks, which a board family overrides where its hardware differs, and holds the global pointers
 * through which the program reaches them. Settings code asks the interface for limits, depth
 * tables and loop choices, while the acquisition thread gets its cycle functions and its filled
 * acquisition record there. Remote service commands enter through C functions, dispatch virtually
 * on the interface and, for the operations shared by the families, go on to an installed
 * neighbours object. The hardware object keeps the register list and the NVRAM cells, and its
 * window base must be set before registers are added.
 */
#include "acquisition/acq_if.h"

#include <new>

#include "acquisition/acq_cycles.h"
#include "acquisition/acq_factory.h"
#include "acquisition/acq_loop.h"
#include "acquisition/acq_service.h"
#include "acquisition/acq_start.h"
#include "acquisition/front_end.h"
#include "acquisition/hw_reg.h"
#include "acquisition/nvram.h"
#include "acquisition/pci_bridges.h"
#include "acquisition/temp_sensor.h"
#include "acquisition/window_template.h"
#include "core/contract.h"
#include "core/instrument_info.h"
#include "core/options.h"
#include "core/run_state.h"
#include "core/signal_set.h"
#include "core/startup_trace.h"
#include "drivers/scope_device.h"
#include "signals/hw_data_strategy.h"
#include "signals/reducer_strategy.h"
#include "signals/scope_signal.h"
#include "signals/signal_mgr.h"

cAcqIF* g_pAcqIF = nullptr;
cHwObj* g_pHwObj = nullptr;
cUserIntIF* g_pUserIntIF = nullptr;
uint8_t g_AcqCycleNvramValue = 0;
std::atomic<int32_t> g_GpibDefaultAddress{0};

namespace {

// The temperature the board without sensors answers (degrees Celsius).
constexpr double kRoomTemperature = 25.0;
// The board sensor is read at its lowest resolution: the shortest conversion.
constexpr int32_t kTemperatureResolution = cHSTempSensor::kLowestResolution;

// Signal ids of the digital channels.
constexpr int32_t kFirstDigitalId = 4;
constexpr int32_t kLastDigitalId = 35;
}  // namespace

void cAcqIF::GetSkewLimits(sOffsetLimits* out) { DefaultSkewLimits(out); }

const sGroupTag* cAcqIF::GetCapabilityRecord() {
  TraceStartupCall("cAcqIF::GetCapabilityRecord");
  return nullptr;
}

namespace {
// The Velmar family's reference interval of the sample-rate classes (a 20 GSa/s rate).
constexpr double kVelmarReferenceInterval = 50e-12;
// Upper ratio bounds of sample-rate classes 3, 2 and 1.
constexpr double kRateClassBounds[] = {1.001, 2.001, 4.001};
constexpr int32_t kTopRateClass = 3;
constexpr uint32_t kNewRawRecordFlag = 0x800;
}  // namespace

// Compares the stored sample interval with the fastest one of the family and turns the ratio into
// a class. A Velmar record at 100 ps gives 100 / 50 = 2.0, which misses 1.001 but fits 2.001, so k
// is 1 and the class is 3 - 1 = 2. A missing signal manager, signal or flag gives 0. The base
// GetMinSampleInterval returns 0.0, so outside Velmar a class above 0 needs an override of it.
int32_t cAcqIF::SelectCorrectionFilter(int32_t id) {
  const cScopeSignal* s = g_pSignalMgr ? g_pSignalMgr->Signal(id) : nullptr;
  // The flag is tested in the current context, while the interval below comes from the stored one.
  if (!s || !s->TestSignalFlags(kNewRawRecordFlag, kContextCurrent)) return 0;
  const int32_t family = AcqFamilyOfModel(g_InstrumentInfo.GetModelId());
  const double reference =
      family == kAcqFamilyVelmar ? kVelmarReferenceInterval : GetMinSampleInterval();
  const double interval = s->GetSampleInterval(kContextStored);
  // Written as a negated comparison so that NaN is rejected together with zero and negative
  // values, before the division.
  if (!(reference > 0.0) || !(interval > 0.0)) return 0;
  const double r = interval / reference;
  // The bounds ascend, so the first match is the tightest class. Kandor keeps only k = 0 (class
  // 3); its ratios between 1.001 and 4.001 end as 0 here.
  for (int32_t k = 0; k < 3; ++k)
    if (r <= kRateClassBounds[k]) return family == kAcqFamilyKandor && k > 0 ? 0 : kTopRateClass - k;
  return 0;
}

void cAcqIF::CreateSelfTestObjects() { TraceStartupCall("cAcqIF::CreateSelfTestObjects"); }

void cAcqIF::DeleteSelfTestObjects() { TraceStartupCall("cAcqIF::DeleteSelfTestObjects"); }

void cAcqIF::RegisterCalMessages() { TraceStartupCall("cAcqIF::RegisterCalMessages"); }

void cAcqIF::EnableAcqInterrupts() { TraceStartupCall("cAcqIF::EnableAcqInterrupts"); }

cAcqIF::PanelEventHandler cAcqIF::GetPanelEventHandler() { return nullptr; }

// From 50 ps to 20 s per division in steps of 1 ps, with a knob step of 0.
sTimebaseLimits cAcqIF::GetTimebaseLimits() { return {5e-11f, 20.0f, 1e-12f, 0.0f}; }

sPositionLimits cAcqIF::GetPositionLimits() { return {-200.0, 200.0, 1e-11}; }

// Entry i is 2 to the power i, giving 26 entries from 1 to 33554432 (2 to the power 25), the same
// top value as the base GetMaxMemoryDepth. The table is static, so the pointer handed out stays
// valid, and either output may be null when the caller wants only the other.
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

cHwObj::cHwObj() = default;

// Frees the register list only. The temperature sensor is not owned, and the NVRAM cells are not
// deleted here, so DeleteNvRam has to run before.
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

// The address is computed now from the byte offset, so a later SetWindowBase does not move
// registers already made. Each register sits in its own allocation, so the returned pointer
// survives growth of the vector and is valid until ClearRegs.
cHwReg<unsigned int>* cHwObj::AddReg(int32_t offset) {
  regs_.push_back({offset, std::make_unique<cHwReg<unsigned int>>(windowBase_ + offset, 0)});
  return regs_.back().reg.get();
}

// Searches in the order of adding, so for a key added twice the older register is found.
cHwReg<unsigned int>* cHwObj::FindReg(int32_t key) const {
  for (const sHwRegObj& r : regs_)
    if (r.key == key) return r.reg.get();
  return nullptr;
}

// Pointers obtained from AddReg or FindReg dangle after this call.
void cHwObj::ClearRegs() {
  regs_.clear();
  regs_.shrink_to_fit();
}

// Both ends are included: 4 and 35 are digital, 3 and 36 are not, which makes 32 ids.
bool IsDigitalChannelId(int32_t id) { return id >= kFirstDigitalId && id <= kLastDigitalId; }

void cHwObj::CreateNvRam() {
  TraceStartupCall("cHwObj::CreateNvRam");
  CreateDisplayNvRam(g_pBoardWindow);
  // Without a board the memory that stands in for its window forgets: the file store keeps it.
  if (!g_HwPresent) AttachNvRamStore(g_pBoardWindow);
}

// The flush comes first, while the cells still exist, and the cells go last. The detach is called
// with a board present too, although CreateNvRam attaches a store only without one.
void cHwObj::DeleteNvRam() {
  TraceStartupCall("cHwObj::DeleteNvRam");
  FlushNvRam();
  DetachNvRamStore();
  DeleteDisplayNvRam();
}

void cHwObj::PollStatus() {}

void cUserIntIF::RegisterControls() { TraceStartupCall("cUserIntIF::RegisterControls"); }

// Only the exact value 1 selects the hardware path; any other value gets the software reducer. The
// non-throwing new turns a failed allocation into an empty pointer, which the caller must check.
std::unique_ptr<cDataStrategy> cAcqIF::CreateDataStrategy(int32_t hardware) {
  if (hardware == 1) return std::unique_ptr<cDataStrategy>(new (std::nothrow) cHwDataStrategy);
  return std::unique_ptr<cDataStrategy>(new (std::nothrow) cSWReducerDataStrategy);
}

// The bridges must be found before they can be programmed, and the save comes last so that it
// follows the programming.
void ConfigurePciBridges() {
  TraceStartupCall("ConfigurePciBridges");
  cPciBridges& bridges = PciBridges();
  bridges.FindBridges();
  bridges.ConfigureBridges();
  bridges.SaveBridgeConfig();
}

// The result is what the cell reads back, which may differ from the value asked for. Without a
// cell it returns 0 and leaves g_AcqCycleNvramValue as it was, so a result of 0 does not prove
// that a write took place.
uint8_t WriteAcqCycleNvramByte(uint8_t value) {
  TraceStartupCall("WriteAcqCycleNvramByte");
  if (!g_pNvAcqCycleByte) return 0;
  g_pNvAcqCycleByte->Write(value);
  g_AcqCycleNvramValue = g_pNvAcqCycleByte->Read();
  return g_AcqCycleNvramValue;
}

void cAcqIF::SetAcqRunning() { g_AcqRunning = 1; }

// The flag is cleared first, so AbortAcquisition already runs with the acquisition marked as
// stopped.
void cAcqIF::StopAcquisition() {
  g_AcqRunning = 0;
  AbortAcquisition();
}

namespace {
// Acquisition control 5: averaging (0 or 1).
constexpr int32_t kAcqIfGroupAcquisition = 2;
constexpr int32_t kAcqIfAcqAveraging = 5;
}  // namespace

// Chooses the loops in two steps: loop kind and averaging first, then roll mode as an override. A
// window record with loopKind 1 and averaging 1 gets kLoopImplAvg in both main entries and
// kLoopImplTrigQual in both qualified ones. Without a window record the implicit loops are used as
// well.
void cAcqIF::InitAcqRecord(sAcqRecord* record) {
  if (!record) return;
  cAcqLoopNeighbours& n = AcqLoopNeighbours();
  record->hold = 0;
  // The record holds the window record the template computes, the main window's (0), with or
  // without the zoom window: the zoom window's record is only committed, never computed, so a
  // record on it would run with no record time and no sample intervals.
  record->windowRecord = g_pWindowTemplate ? g_pWindowTemplate->GetWindowRecord(0) : nullptr;
  // Read once, so the averaging flag of the record and the loop chosen below agree.
  const int32_t averaging = n.ControlInt(kAcqIfGroupAcquisition, kAcqIfAcqAveraging);
  record->averaging = averaging == 1 ? 1 : 0;
  const bool implicit = !record->windowRecord || record->windowRecord->loopKind == 1;
  // An averaging value other than 0 or 1 has no loop of its own: the normal loop serves it.
  const int32_t kind = implicit ? (averaging == 1 ? kLoopImplAvg : kLoopImplNorm)
                                : (averaging == 1 ? kLoopExplAvg : kLoopExplNorm);
  record->mainLoops[0] = record->mainLoops[1] = GetFamilyLoop(kind);
  record->mainLoopSlot = kind;
  record->qualLoops[0] = record->qualLoops[1] =
      GetFamilyLoop(implicit ? kLoopImplTrigQual : kLoopExplTrigQual);
  // Roll replaces the main loops and their slot only; the trigger-qualified loops and the
  // averaging flag keep the values set above.
  if (record->windowRecord && record->windowRecord->rollFlag) {
    record->mainLoops[0] = record->mainLoops[1] = GetFamilyLoop(kLoopImplRoll);
    record->mainLoopSlot = kLoopImplRoll;
  }
  record->completion = nullptr;
  record->currentLoop = &cFindFirstTrig::Instance();
}

bool cAcqIF::IsRepetitive() { return IsRepetitiveAcquisition(); }

AcqCycleFn cAcqIF::GetRunCycle() { return RunAcqCycle; }
AcqCycleFn cAcqIF::GetSingleCycle() { return SingleAcqCycle; }
AcqCycleFn cAcqIF::GetDigitizeCycle() { return DigitizeAcqCycle; }

namespace {
cContract<cAcqServiceNeighbours> g_serviceNeighbours;
}  // namespace

cAcqServiceNeighbours& AcqServiceNeighbours() { return g_serviceNeighbours.Get(); }
// Takes over ownership of the implementation, which the shared service commands below then reach
// through AcqServiceNeighbours.
void InstallAcqServiceNeighbours(std::unique_ptr<cAcqServiceNeighbours> impl) {
  g_serviceNeighbours.Install(std::move(impl));
}

uint32_t cAcqIF::ServiceCmd1(intptr_t a0, intptr_t a1, intptr_t a2) {
  return AcqServiceNeighbours().WriteTrigChip(a0, a1, a2);
}
uint32_t cAcqIF::ServiceCmd2(intptr_t a0, intptr_t a1) {
  return AcqServiceNeighbours().SetTrigDelay(a0, a1);
}
uint32_t cAcqIF::ServiceCmd3(intptr_t a0, intptr_t a1) {
  return AcqServiceNeighbours().SetTrigDelay2(a0, a1);
}
uint32_t cAcqIF::ServiceCmd6(intptr_t a0, intptr_t a1, intptr_t a2, intptr_t a3) {
  return AcqServiceNeighbours().SetAcqMode(a0, a1, a2, a3);
}
uint32_t cAcqIF::ServiceCmd7(intptr_t a0, intptr_t a1) {
  return AcqServiceNeighbours().QueryAcqMode(a0, a1);
}
uint32_t cAcqIF::ServiceCmd8(intptr_t a0, intptr_t a1, intptr_t a2) {
  return AcqServiceNeighbours().SetChannelParam(a0, a1, a2);
}
uint32_t cAcqIF::ServiceCmd9(intptr_t a0, intptr_t a1, intptr_t a2) {
  return AcqServiceNeighbours().QueryChannelParam(a0, a1, a2);
}
uint32_t cAcqIF::ServiceCmd10(intptr_t a0, intptr_t a1) {
  return AcqServiceNeighbours().QueryChannelList(a0, a1);
}

extern "C" {
// Like its siblings below, returns 0 while no interface exists. That is also the success status,
// so the caller cannot tell a skipped command from one that worked.
uint32_t AcqServiceCmd1(intptr_t a0, intptr_t a1, intptr_t a2) {
  return g_pAcqIF ? g_pAcqIF->ServiceCmd1(a0, a1, a2) : 0;
}
uint32_t AcqServiceCmd2(intptr_t a0, intptr_t a1) {
  return g_pAcqIF ? g_pAcqIF->ServiceCmd2(a0, a1) : 0;
}
uint32_t AcqServiceCmd3(intptr_t a0, intptr_t a1) {
  return g_pAcqIF ? g_pAcqIF->ServiceCmd3(a0, a1) : 0;
}
// The base operation returns 0 without touching the reply slot, so a caller should set the slot
// before the query.
uint32_t AcqServiceCmd4(intptr_t a0, intptr_t a1) {
  return g_pAcqIF ? g_pAcqIF->ServiceCmd4(a0, a1) : 0;
}
uint32_t AcqServiceCmd5(intptr_t a0, intptr_t a1) {
  return g_pAcqIF ? g_pAcqIF->ServiceCmd5(a0, a1) : 0;
}
uint32_t AcqServiceCmd6(intptr_t a0, intptr_t a1, intptr_t a2, intptr_t a3) {
  return g_pAcqIF ? g_pAcqIF->ServiceCmd6(a0, a1, a2, a3) : 0;
}
uint32_t AcqServiceCmd7(intptr_t a0, intptr_t a1) {
  return g_pAcqIF ? g_pAcqIF->ServiceCmd7(a0, a1) : 0;
}
uint32_t AcqServiceCmd8(intptr_t a0, intptr_t a1, intptr_t a2) {
  return g_pAcqIF ? g_pAcqIF->ServiceCmd8(a0, a1, a2) : 0;
}
uint32_t AcqServiceCmd9(intptr_t a0, intptr_t a1, intptr_t a2) {
  return g_pAcqIF ? g_pAcqIF->ServiceCmd9(a0, a1, a2) : 0;
}
uint32_t AcqServiceCmd10(intptr_t a0, intptr_t a1) {
  return g_pAcqIF ? g_pAcqIF->ServiceCmd10(a0, a1) : 0;
}
uint32_t AcqServiceCmd11(intptr_t a0, intptr_t a1, intptr_t a2, intptr_t a3, intptr_t a4) {
  return g_pAcqIF ? g_pAcqIF->ServiceCmd11(a0, a1, a2, a3, a4) : 0;
}
uint32_t AcqServiceCmd12(intptr_t a0, intptr_t a1, intptr_t a2) {
  return g_pAcqIF ? g_pAcqIF->ServiceCmd12(a0, a1, a2) : 0;
}
uint32_t AcqServiceCmd13(intptr_t a0, intptr_t a1, intptr_t a2, intptr_t a3) {
  return g_pAcqIF ? g_pAcqIF->ServiceCmd13(a0, a1, a2, a3) : 0;
}
uint32_t AcqServiceCmd14(intptr_t a0, intptr_t a1, intptr_t a2, intptr_t a3) {
  return g_pAcqIF ? g_pAcqIF->ServiceCmd14(a0, a1, a2, a3) : 0;
}
uint32_t AcqServiceCmd15(intptr_t a0, intptr_t a1, intptr_t a2, intptr_t a3, intptr_t a4) {
  return g_pAcqIF ? g_pAcqIF->ServiceCmd15(a0, a1, a2, a3, a4) : 0;
}
uint32_t AcqServiceCmd16(intptr_t a0, intptr_t a1, intptr_t a2, intptr_t a3, intptr_t a4) {
  return g_pAcqIF ? g_pAcqIF->ServiceCmd16(a0, a1, a2, a3, a4) : 0;
}
// From here on the chip is the selected one and no params word is passed. Read now comes before
// write, the reverse of commands 13 and 14.
uint32_t AcqServiceCmd17(intptr_t a0, intptr_t a1, intptr_t a2) {
  return g_pAcqIF ? g_pAcqIF->ServiceCmd17(a0, a1, a2) : 0;
}
uint32_t AcqServiceCmd18(intptr_t a0, intptr_t a1, intptr_t a2) {
  return g_pAcqIF ? g_pAcqIF->ServiceCmd18(a0, a1, a2) : 0;
}
uint32_t AcqServiceCmd19(intptr_t a0, intptr_t a1, intptr_t a2, intptr_t a3) {
  return g_pAcqIF ? g_pAcqIF->ServiceCmd19(a0, a1, a2, a3) : 0;
}
uint32_t AcqServiceCmd20(intptr_t a0, intptr_t a1, intptr_t a2, intptr_t a3) {
  return g_pAcqIF ? g_pAcqIF->ServiceCmd20(a0, a1, a2, a3) : 0;
}
// Returns the 16-bit register word itself and no status, so 0 can be a register value or mean that
// there is no interface.
uint16_t AcqReadFrontEndReg(intptr_t a0, intptr_t a1, intptr_t a2) {
  return g_pAcqIF ? g_pAcqIF->ReadFrontEndReg(a0, a1, a2) : 0;
}
uint16_t AcqWriteFrontEndReg(intptr_t a0, intptr_t a1, intptr_t a2) {
  return g_pAcqIF ? g_pAcqIF->WriteFrontEndReg(a0, a1, a2) : 0;
}
}
