/*
 * Builds and tears down the objects acquisition works through: the interface, hardware and status
 * objects, the channel front ends and the correction filters. The model id selects a family, and
 * each maker installed for that family overrides a plain default class. Makers therefore have to
 * be installed before the create functions run. Front ends and filters are rebuilt from scratch on
 * each create call, while the acquisition objects are made only where their pointer is still null.
 */
#include "acquisition/acq_factory.h"

#include <cstdio>
#include <new>

#include "acquisition/acq_if.h"
#include "acquisition/acq_status.h"
#include "acquisition/front_end.h"
#include "acquisition/hw_reg.h"
#include "acquisition/muxing_config.h"
#include "acquisition/window_template.h"
#include "core/instrument_info.h"
#include "core/options.h"
#include "core/startup_trace.h"
#include "core/user_messages.h"
#include "math/filters.h"
#include "platform/ui/winuser.h"

cCorrectionFilter* g_pChannelCorrectionFilter = nullptr;
cCorrectionFilter* g_pSecondCorrectionFilter = nullptr;
cReconFilter* g_pReconFilters[2] = {nullptr, nullptr};
cHwFilter* g_pHwFilters[4] = {nullptr, nullptr, nullptr, nullptr};

namespace {

constexpr int32_t kInputCount = 4;
constexpr int32_t kFirstChannelGroup = 9;
// The spare null front ends stand for channels 2 and 4.
constexpr int32_t kSpareInputs[2] = {1, 3};

// Indexed by family. A maker left null selects the default class at the place where the object is
// made.
sAcqFamilyMakers g_families[kAcqFamilyCount];

// The least family's board has no register window: its registers are ordinary memory, so its
// status register reads back what the control register was given. The status and the control
// register are one word of it.
constexpr int32_t kStandInStatusReg = 0;
constexpr size_t kStandInWindowWords = 4;
std::unique_ptr<uint32_t[]> g_standInWindow;

// The window memory belongs to g_standInWindow and not to the hardware object, so it has to
// outlive that object. Null when the allocation fails.
cHwObj* MakeLeastHwObj() {
  g_standInWindow = std::make_unique<uint32_t[]>(kStandInWindowWords);
  cHwObj* hw = new (std::nothrow) cHwObj;
  if (!hw) return nullptr;
  hw->SetWindowBase(g_standInWindow.get());
  hw->AddReg(kStandInStatusReg);
  return hw;
}

cAcqStatus* MakeLeastAcqStatus(cHwObj* hw) {
  cHwReg<unsigned int>* reg = hw ? hw->FindReg(kStandInStatusReg) : nullptr;
  // The same register is passed twice, as status and as control. Without a hardware object or its
  // register there is no status object either.
  return reg ? new (std::nothrow) cHSAcqStatus(reg, reg) : nullptr;
}

// The least family's external-trigger input: a trigger-only input.
class cPlainExtTrigFrontEnd final : public cFrontEnd {
 public:
  cPlainExtTrigFrontEnd(int32_t input, int32_t group) : cFrontEnd(input, group, 0) {}
  int32_t GetInputKind() const override { return 1; }
};

template <class T, class... Args>
T* Make(Args... args) {
  // The nothrow form gives null instead of throwing, so what comes back has to be checked before
  // use. Arguments are taken by value.
  return new (std::nothrow) T(args...);
}

// The channel and spare slots own their front ends. The active slots only borrow one of them, so
// switching a channel never creates or deletes anything.
struct sFrontEndSlots {
  cFrontEnd* channel[kInputCount] = {};  // what the factory made for channels 1-4
  cFrontEnd* spare[2] = {};              // the spare null front ends of channels 2 and 4
  cFrontEnd* active[kInputCount] = {};   // what each channel uses now
};
sFrontEndSlots g_frontEnds;

// Looked up afresh on each call, and negative when the model belongs to no family, so callers test
// it before indexing g_families.
int32_t CurrentFamily() { return AcqFamilyOfModel(g_InstrumentInfo.GetModelId()); }

cFrontEnd* MakeRealFrontEnd(int32_t family, int32_t input) {
  // Inputs 0 to 3 give groups 9 to 12.
  const int32_t group = kFirstChannelGroup + input;
  if (auto make = g_families[family].makeFrontEnd) return make(input, group);
  if (family == kAcqFamilyKandor) return Make<cFrontEnd>(input, group, 0);
  return Make<cHSFrontEnd>(input, group);
}

template <class T>
void DeleteAndClear(T*& p) {
  delete p;
  p = nullptr;
}

}  // namespace

// Copies the makers in; an index outside the table is ignored. Objects already made are not
// replaced.
void InstallAcqFamily(int32_t family, const sAcqFamilyMakers& makers) {
  if (family >= 0 && family < kAcqFamilyCount) g_families[family] = makers;
}

int32_t AcqFamilyOfModel(int32_t modelId) {
  if (cInstrumentInfo::IsKandorModelId(modelId)) return kAcqFamilyKandor;
  if (cInstrumentInfo::IsVelmarModelId(modelId)) return kAcqFamilyVelmar;
  if (cInstrumentInfo::IsTolviModelId(modelId)) return kAcqFamilyTolvi;
  return -1;
}

void CreateAcqObjects(int32_t modelId) {
  TraceStartupCall("CreateAcqObjects");
  const int32_t family = AcqFamilyOfModel(modelId);
  if (family < 0) {
    // Nothing in the program can acquire without a family: say so and stop in order.
    char text[96];
    // The text is 75 characters plus at most 11 for the number, 86 in all, so it fits the buffer
    // with its terminator.
    std::snprintf(text, sizeof text,
                  "The acquisition board reports model %d, which this software does not support.",
                  static_cast<int>(modelId));
    ShowFatalError(text, MB_OK);
    UserMessageNeighbours().CloseMainWindow();
    return;
  }
  const sAcqFamilyMakers& m = g_families[family];
  // An object that already exists is kept, so a caller may put its own in place beforehand.
  if (!g_pAcqIF) g_pAcqIF = m.makeAcqIF ? m.makeAcqIF() : Make<cAcqIF>();
  // Has to come before the status object, which is built on the registers of this one.
  if (!g_pHwObj) g_pHwObj = m.makeHwObj ? m.makeHwObj() : MakeLeastHwObj();
  if (!g_pUserIntIF) g_pUserIntIF = m.makeUserIntIF ? m.makeUserIntIF() : Make<cUserIntIF>();
  if (!g_pAcqStatus)
    g_pAcqStatus = m.makeAcqStatus ? m.makeAcqStatus(g_pHwObj) : MakeLeastAcqStatus(g_pHwObj);
  if (!g_pWindowTemplate) g_pWindowTemplate = Make<cWindowTemplate>();
  if (!g_pMuxingConfig) g_pMuxingConfig = Make<cMuxingConfig>();
  // Runs once all six objects have been attempted; only the two used here are checked for null.
  if (g_pAcqIF) g_pAcqIF->Init();
  if (g_pHwObj) g_pHwObj->CreateNvRam();
}

void DeleteAcqObjects() {
  TraceStartupCall("DeleteAcqObjects");
  DeleteAndClear(g_pAcqIF);
  DeleteAndClear(g_pUserIntIF);
  // The status refers to the hardware object's registers: it goes first.
  DeleteAndClear(g_pAcqStatus);
  if (g_pHwObj) {
    g_pHwObj->DeleteNvRam();
    DeleteAndClear(g_pHwObj);
  }
  // Released only after the hardware object, whose window base points into this memory.
  g_standInWindow.reset();
  DeleteAndClear(g_pWindowTemplate);
  DeleteAndClear(g_pMuxingConfig);
}

void CreateFrontEnds() {
  TraceStartupCall("CreateFrontEnds");
  // Frees the previous set first, so a repeated call does not leak. With an unknown model all
  // slots then stay null.
  DeleteFrontEnds();
  const int32_t family = CurrentFamily();
  if (family < 0) return;
  sFrontEndSlots& s = g_frontEnds;
  const bool twoChannelKandor = family == kAcqFamilyKandor && !g_InstrumentInfo.IsFourChannel();
  for (int32_t input = 0; input < kInputCount; ++input) {
    const int32_t group = kFirstChannelGroup + input;
    // A two-channel Kandor has real front ends on inputs 0 and 1 only. Input 2 gets a null front
    // end, and input 3 gets the external trigger if the instrument has one, otherwise a null front
    // end too.
    if (!twoChannelKandor || input < 2) {
      s.channel[input] = MakeRealFrontEnd(family, input);
    } else if (input == 3 && g_InstrumentInfo.HasExtTriggerChannel()) {
      auto make = g_families[family].makeExtTrigFrontEnd;
      s.channel[input] = make ? make(input, group) : Make<cPlainExtTrigFrontEnd>(input, group);
    } else {
      s.channel[input] = Make<cNullFrontEnd>(input, group);
    }
  }
  for (int32_t i = 0; i < 2; ++i)
    s.spare[i] = Make<cNullFrontEnd>(kSpareInputs[i], kFirstChannelGroup + kSpareInputs[i]);
  for (int32_t input = 0; input < kInputCount; ++input) {
    // Channels start on their own front end; a spare comes into use only through UseNullFrontEnd.
    s.active[input] = s.channel[input];
    if (s.active[input]) s.active[input]->InitTables();
  }
}

void DeleteFrontEnds() {
  TraceStartupCall("DeleteFrontEnds");
  sFrontEndSlots& s = g_frontEnds;
  for (cFrontEnd*& fe : s.channel) DeleteAndClear(fe);
  for (cFrontEnd*& fe : s.spare) DeleteAndClear(fe);
  // These pointed at objects just deleted above, so they are cleared and not deleted a second
  // time.
  for (cFrontEnd*& fe : s.active) fe = nullptr;
}

// Null for an index out of range, and also before CreateFrontEnds or after DeleteFrontEnds.
cFrontEnd* GetFrontEnd(int32_t n) {
  if (n < 0 || n >= kInputCount) return nullptr;
  return g_frontEnds.active[n];
}

void UseRealFrontEnd(int32_t index) {
  // Only channels 2 and 4 have a spare to switch to and from; other indexes are ignored.
  if (index != 1 && index != 3) return;
  g_frontEnds.active[index] = g_frontEnds.channel[index];
}

void UseNullFrontEnd(int32_t index) {
  if (index != 1 && index != 3) return;
  // Halving maps index 1 to spare 0 and index 3 to spare 1, matching kSpareInputs.
  g_frontEnds.active[index] = g_frontEnds.spare[index / 2];
}

void CreateCorrectionFilters() {
  TraceStartupCall("CreateCorrectionFilters");
  DeleteCorrectionFilters();
  const int32_t family = CurrentFamily();
  const int32_t bandwidthClass = g_InstrumentInfo.GetFilterVariant();
  g_pSecondCorrectionFilter = Make<cCorrectionFilter>();
  auto makeFamilyFilter = family >= 0 ? g_families[family].makeCorrectionFilter : nullptr;
  // The plain filter serves when correction is switched off or the family supplies no maker.
  // Kandor gets it even if a maker is installed.
  if (family == kAcqFamilyKandor || family < 0 || g_CmdSwitches.noFilterCorrection ||
      !makeFamilyFilter)
    g_pChannelCorrectionFilter = Make<cCorrectionFilter>();
  else
    g_pChannelCorrectionFilter = makeFamilyFilter(bandwidthClass);
  // The filters' family index; a model of no family counts as the first.
  const int32_t index = family < 0 ? kAcqFamilyKandor : family;
  const bool correctionFamily = family == kAcqFamilyVelmar || family == kAcqFamilyTolvi;
  // Both correction filters are made before this point because each reconstruction filter is
  // handed its own.
  g_pReconFilters[0] = Make<cReconFilter>(index, bandwidthClass, g_pChannelCorrectionFilter, 0);
  g_pReconFilters[1] = Make<cReconFilter>(index, bandwidthClass, g_pSecondCorrectionFilter, 1);
  SetMainReconFilter(g_pReconFilters[0]);
  // On a two-channel instrument entries 2 and 3 stay null here, and their filter table entries are
  // not touched.
  const int32_t hwFilters = g_InstrumentInfo.IsFourChannel() ? 4 : 2;
  for (int32_t ch = 0; ch < hwFilters; ++ch) {
    g_pHwFilters[ch] = Make<cHwFilter>(ch, correctionFamily);
    FilterTableEntry(ch) = g_pHwFilters[ch];
  }
}

void DeleteCorrectionFilters() {
  TraceStartupCall("DeleteCorrectionFilters");
  for (int32_t ch = 0; ch < 4; ++ch) {
    // The table only borrows the filter, so its entry goes back to the null filter before the
    // delete. An entry that meanwhile points elsewhere is left alone.
    if (g_pHwFilters[ch] && FilterTableEntry(ch) == g_pHwFilters[ch]) FilterTableEntry(ch) = &g_NullFilter;
    DeleteAndClear(g_pHwFilters[ch]);
  }
  // Withdrawn before the reconstruction filters are deleted, so that the main filter does not
  // refer to a deleted object.
  SetMainReconFilter(nullptr);
  DeleteAndClear(g_pSecondCorrectionFilter);
  DeleteAndClear(g_pChannelCorrectionFilter);
  for (cReconFilter*& f : g_pReconFilters) DeleteAndClear(f);
}
