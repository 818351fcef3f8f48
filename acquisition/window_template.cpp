/*
 * Holds the board-independent part of the window computation: the output words, the settings
 * tests, a committed copy of window record 0 with its timing, and a fallback rate choice.
 * Committing copies the current state aside, and CommitAndReportTiming reads only that saved copy,
 * so the reported window matches what was committed. Templates also count themselves in an atomic
 * counter as they are built and destroyed.
 */
#include "acquisition/window_template.h"

#include <atomic>
#include <cstring>

#include "acquisition/trigger_search.h"
#include "signals/sample_rate_ladder.h"
#include "signals/sample_rates.h"
#include "signals/signal_mgr.h"

cWindowTemplate* g_pWindowTemplate = nullptr;

namespace {
std::atomic<int32_t> g_templates{0};
int32_t WindowTemplateWord(const int32_t* p) { return p ? *p : 0; }
}  // namespace

int32_t WindowTemplateCount() { return g_templates.load(); }

// Each source's two columns sit side by side, so source 2 copies cell 4 to cell 5. The spare cell
// at index 12 is left out.
void cSourceTimingTable::Commit() {
  for (int32_t row = 0; row < kWindowSources; ++row) {
    interval_[row * 2 + 1] = interval_[row * 2];
    time2_[row * 2 + 1] = time2_[row * 2];
    last_[row * 2 + 1] = last_[row * 2];
    first_[row * 2 + 1] = first_[row * 2];
  }
}

cWindowTemplate::cWindowTemplate(cSourceTimingTable* timing, cAcqHwVars* vars,
                                 const sTemplateSettings& settings, const sAcqSetEntry* acqSets,
                                 int32_t acqSetCount)
    : timing_(timing), vars_(vars), settings_(settings), acqSets_(acqSets),
      acqSetCount_(acqSetCount) {
  outputs_[8] = 1;
  ++g_templates;
}

cWindowTemplate::~cWindowTemplate() { --g_templates; }

const void* cWindowTemplate::GetDebugRecord() const {
  static const int32_t kEmpty[4] = {};
  return kEmpty;
}

// Word 0 keeps its value. Argument index 9 goes to word 7, ahead of indexes 6 to 8.
void cWindowTemplate::SetOutputs(const intptr_t a[14]) {
  for (int32_t i = 0; i < 6; ++i) outputs_[i + 1] = a[i];
  outputs_[8] = a[6];
  outputs_[9] = a[7];
  outputs_[10] = a[8];
  outputs_[7] = a[9];
  for (int32_t i = 10; i < 14; ++i) outputs_[i + 1] = a[i];
}

bool cWindowTemplate::IsFixedRecordMode() const {
  // The two off words are tested first, so either one beats every setting that would turn the mode
  // on.
  if (WindowTemplateWord(settings_.globalOverride)) return false;
  if (WindowTemplateWord(settings_.disable)) return false;
  if (WindowTemplateWord(settings_.fixedRecord)) return true;
  if (WindowTemplateWord(settings_.record5First) == 1 &&
      WindowTemplateWord(settings_.record5SubMode) == 1)
    return true;
  return WindowTemplateWord(settings_.record3First) != 0;
}

int32_t cWindowTemplate::GetEntryPointCount() const {
  const intptr_t i = outputs_[1];
  if (acqSets_ == nullptr || i < 0 || i >= acqSetCount_) return 0;
  return acqSets_[i].last - acqSets_[i].first + 1;
}

void cWindowTemplate::CommitTiming() {
  saved_ = records_[0];
  savedStart_ = start_;
  savedEnd_ = end_;
  if (timing_) timing_->Commit();
}

void cWindowTemplate::CommitAndReportTiming() {
  CommitTiming();
  SetWindowTiming(1, savedEnd_ - savedStart_, savedStart_);
}

bool cWindowTemplate::Configure(int32_t& window, const sWindowRequest& request, int32_t* depth,
                                float* rate, int32_t* maxDepth, int32_t) {
  if (maxDepth) *maxDepth = INT32_MAX;
  if (!request.automatic || !depth || !rate || *depth <= 1 || !g_pSignalMgr) return false;
  const double span = g_pSignalMgr->GetTimeSpan(window == 1 ? 1 : 0);
  // The negated test also turns away a NaN span.
  if (!(span > 0)) return false;
  // The points enclose depth - 1 intervals: 1001 points over 1 ms need 1000 / 0.001 = 1,000,000
  // samples per second.
  if (const cAcqSmplRate* table = request.rateTable)
    *rate = RateLadderAt(table->FindRate((*depth - 1) / span, kRateAtOrBelow));
  return false;
}
