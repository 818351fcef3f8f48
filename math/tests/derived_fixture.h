// A signal manager with scripted channel records for the math tests: a channel holds the given
// 16-bit codes at 1 us a sample and 1 mV a code; user messages shown are recorded.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/user_messages.h"
#include "math/derived_defs.h"
#include "math/derived_eval.h"
#include "math/function_math_neighbours.h"
#include "signals/data_format.h"
#include "signals/math_neighbours.h"
#include "signals/scope_signal.h"
#include "signals/signal_analysis_record.h"
#include "signals/signal_buffer_mgr.h"
#include "signals/signal_mgr.h"
#include "signals/window_sig.h"

class cMessageLog : public cUserMessageNeighbours {
 public:
  explicit cMessageLog(std::vector<int32_t>* shown) : shown_(shown) {}
  void ReportShownMessage(int32_t n) override { shown_->push_back(n); }

 private:
  std::vector<int32_t>* shown_;
};

// The evaluation's neighbours with a clock the test moves and the actions it posts kept.
class cScriptedEval : public cDerivedEvalNeighbours {
 public:
  struct sState {
    int64_t now = 1000;
    bool roll = false;
    bool digitize = false;
    uint32_t windows = 0;
    std::vector<int32_t> actions;
    std::vector<std::string> messages;
    int32_t stops = 0;
    int32_t ensembleRefs = 0;
    int32_t slotRefs[5] = {};  // the measurement functions' references per slot
    int32_t slices = 1;
    // The clock of long computations: each reading moves it on by clockStepNs.
    uint64_t clockNs = 0;
    uint64_t clockStepNs = 0;
    int32_t busyHolds = 0;
    // The clock recovered on every source (none while empty).
    std::vector<double> clockEdges;
    // The per-edge results of every measurement slot (none while trendExists is false).
    bool trendExists = false;
    sTrendResults trend;
    std::vector<int32_t> displayed;  // the signals shown in a window
    int64_t nowMs = 0;
    bool statusSuppressed = false;
    std::vector<std::string> statusLines;
    bool decayOn = false;
    int32_t decayPercent = 25;
    int32_t decayPeriodMs = 1000;
    std::vector<double> decays;
  };
  explicit cScriptedEval(sState* s) : s_(s) {}
  uint32_t DisplayWindowFlags() override { return s_->windows; }
  bool RollModeRunning() override { return s_->roll; }
  bool DigitizeCycleInUse() override { return s_->digitize; }
  void StopAcquisition() override { ++s_->stops; }
  int64_t NowSeconds() override { return s_->now; }
  void PostAction(int32_t code) override { s_->actions.push_back(code); }
  void ShowMessageWith(int32_t n, const char* text) override {
    std::string m = GetUserMessage(n) ? GetUserMessage(n)->text : "";
    const auto at = m.find('%');
    if (at != std::string::npos) m.replace(at, 1, text);
    s_->messages.push_back(m);
  }
  int64_t NowMilliseconds() override { return s_->nowMs; }
  bool StatusLineSuppressed() override { return s_->statusSuppressed; }
  void WriteStatusLine(const char* text) override { s_->statusLines.emplace_back(text); }
  bool ColourGradeDecay(int32_t* percent, int32_t* periodMs) override {
    *percent = s_->decayPercent;
    *periodMs = s_->decayPeriodMs;
    return s_->decayOn;
  }
  void DecayDatabase(double factor) override { s_->decays.push_back(factor); }
  int32_t RunLimitAction(uint32_t bit, int32_t plain) override {
    return bit == 0x02 ? histogramAction : plain;
  }
  int32_t histogramAction = 0;
  void AddEnsembleCount(int32_t) override { ++s_->ensembleRefs; }
  void RemoveEnsembleCount(int32_t) override { --s_->ensembleRefs; }
  void RefMeasurementInstance(int32_t slot, bool add) override {
    if (slot >= 0 && slot < 5) s_->slotRefs[slot] += add ? 1 : -1;
  }
  int32_t InterleavedSliceCount() override { return s_->slices; }
  uint64_t NowNs() override { return s_->clockNs += s_->clockStepNs; }
  void HoldBusyNotice(bool hold) override { s_->busyHolds += hold ? 1 : 0; }
  bool IsSignalDisplayed(int32_t id) override {
    return std::find(s_->displayed.begin(), s_->displayed.end(), id) != s_->displayed.end();
  }
  bool MeasurementTrendResults(int32_t, sTrendResults* out) override {
    if (s_->trendExists) *out = s_->trend;
    return s_->trendExists;
  }
  bool RecoveredClockEdges(int32_t, const double** times, int32_t* count, bool* changed) override {
    if (s_->clockEdges.empty()) return false;
    *times = s_->clockEdges.data();
    *count = static_cast<int32_t>(s_->clockEdges.size());
    *changed = false;
    return true;
  }

 private:
  sState* s_;
};

class cDerivedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureSignalMgr(sSignalMgrConfig());
    InitUserMessages();
    InstallUserMessageNeighbours(std::make_unique<cMessageLog>(&shown_));
    InstallDerivedEvalNeighbours(std::make_unique<cScriptedEval>(&eval_));
    InstallMathNeighbours(std::make_unique<cFunctionMathNeighbours>());
    ResetDerivedDefinitions();
    g_DerivedEval = sDerivedEvalState();
  }
  void TearDown() override {
    ResetDerivedDefinitions();
    for (sSignalAnalysisRecord& r : g_SignalAnalysis) r = sSignalAnalysisRecord();
    InstallMathNeighbours(nullptr);
    InstallDerivedEvalNeighbours(nullptr);
    InstallUserMessageNeighbours(nullptr);
    DeleteSignalMgr();
  }

  cScopeSignal* Sig(int32_t id) { return g_pSignalMgr->Signal(id); }

  // Signal `id` holding the codes (1 us a sample, 1 mV a code, data kind `kind`).
  cScopeSignal* Record(int32_t id, const std::vector<int16_t>& codes, int32_t kind = 0) {
    cScopeSignal* s = Sig(id);
    cSignalBufferMgr* mgr = s ? s->GetBufferMgr() : nullptr;
    const int32_t points = static_cast<int32_t>(codes.size());
    if (mgr == nullptr || points <= 0) return nullptr;
    mgr->InitStrategy();
    if (mgr->GetTypedCapacity(2) < points * 2 && !mgr->AllocTypedBuffer(2, points * 2))
      return nullptr;
    mgr->AliasTypedBuffer(2, kMainRecord);
    std::memcpy(mgr->GetTypedBuffer(kMainRecord), codes.data(), codes.size() * 2);
    for (int32_t w = 0; w < 2; ++w) {
      s->SetKind(0, w);
      s->SetOperatorKind(kind, w);
      s->SetSampleInterval(1e-6, w);
      s->SetSampleOrigin(0.0, w);
      s->SetLastIndex(points - 1, w);
      s->SetDisplayedLastIndex(points - 1, w);
      s->SetHorizontalSpan(points * 1e-6, w);
      s->SetHorizontalStart(0.0, w);
      s->SetVerticalIncrement(1e-3, w);
      s->SetVerticalOffset(0.0, w);
      s->SetVerticalRange(8.0, w);
      s->SetSignalFlags(0, w);
    }
    s->SetOperatorKind(kind, kContextIncomingCurrent);
    s->SetValidFlag(1);
    s->SetAcquiredDataCount(1);
    s->SetCurrentContext(0);
    s->SetVerticalFormat(kFormatSigned16);
    Window(s, points);
    return s;
  }

  // The main window shows the whole record of `points` samples at 1 us.
  static void Window(cScopeSignal* s, int32_t points) {
    sXWindow& x = s->GetWindowSig(0)->X();
    x.status = kWindowValid;
    x.functionFirst = 0;
    x.functionLast = points - 1;
    x.current.leftEdge = 0.0;
    x.current.rightEdge = (points - 1) * 1e-6;
    x.current.lastSampleTime = x.current.rightEdge;
  }

  // The function's record as codes.
  std::vector<int16_t> Codes(int32_t id) {
    cScopeSignal* s = Sig(id);
    const int32_t n = s->GetLastIndex(kContextCurrent) + 1;
    const auto* p =
        reinterpret_cast<const int16_t*>(s->GetBufferMgr()->GetTypedBuffer(kMainRecord));
    return p && s->GetAcquiredDataCount() != 0 ? std::vector<int16_t>(p, p + n)
                                               : std::vector<int16_t>();
  }

  // Function `definition` = a op b, mode 0.
  int32_t DefineTwo(int32_t definition, int32_t kind, int32_t a, int32_t b,
                    const int32_t* staticFlags = nullptr) {
    const int32_t src[2] = {a, b};
    sDerivedRequest r;
    r.sources = src;
    r.sourceCount = 2;
    r.staticFlags = staticFlags;
    r.scaleFlags = kScaleHorizontalRequest | kScaleVerticalRequest | kScaleHorizontalAuto |
                   kScaleVerticalAuto;  // the settings' default: automatic scales
    return DefineDerived(definition, kind, 0, r);
  }

  // Function `definition` = kind(a), one signal (mode 4), with constant 1 = k.
  int32_t DefineOne(int32_t definition, int32_t kind, int32_t a, double k = 0.0) {
    const int32_t src[1] = {a};
    sDerivedRequest r;
    r.sources = src;
    r.sourceCount = 1;
    r.constant1 = k;
    r.scaleFlags = kScaleHorizontalRequest | kScaleVerticalRequest | kScaleHorizontalAuto |
                   kScaleVerticalAuto;
    return DefineDerived(definition, kind, 4, r);
  }
  // Function `definition` = kind of constants (mode 5 with k1, mode 3 with k1 and k2).
  int32_t DefineConstant(int32_t definition, int32_t kind, int32_t mode, double k1,
                         double k2 = 0.0) {
    sDerivedRequest r;
    r.constant1 = k1;
    r.constant2 = k2;
    r.scaleFlags = kScaleHorizontalRequest | kScaleVerticalRequest | kScaleHorizontalAuto |
                   kScaleVerticalAuto;
    return DefineDerived(definition, kind, mode, r);
  }
  // Function `definition` = a op k (mode 1) or k op a (mode 2).
  int32_t DefineWithConstant(int32_t definition, int32_t kind, int32_t mode, int32_t a, double k) {
    // The settings hand the signal of k op a in the second position, the constant of a op k
    // as the second constant.
    const int32_t src[2] = {mode == 2 ? kNoSource : a, a};
    sDerivedRequest r;
    r.sources = src;
    r.sourceCount = mode == 2 ? 2 : 1;
    (mode == 2 ? r.constant1 : r.constant2) = k;
    r.scaleFlags = kScaleHorizontalRequest | kScaleVerticalRequest | kScaleHorizontalAuto |
                   kScaleVerticalAuto;
    return DefineDerived(definition, kind, mode, r);
  }
  // The value of code c of signal id (current context).
  double Value(int32_t id, double c) {
    cScopeSignal* s = Sig(id);
    return c * s->GetVerticalIncrement(kContextCurrent) + s->GetVerticalOffset(kContextCurrent);
  }

  std::vector<int32_t> shown_;
  cScriptedEval::sState eval_;
};
