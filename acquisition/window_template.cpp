#include "acquisition/window_template.h"

#include "signals/sample_rate_ladder.h"
#include "signals/sample_rates.h"
#include "signals/signal_mgr.h"

cWindowTemplate* g_pWindowTemplate = nullptr;
cMuxingConfig* g_pMuxingConfig = nullptr;

bool cWindowTemplate::Configure(int32_t& window, const sWindowRequest& request, int32_t* depth,
                                float* rate, int32_t* maxDepth, int32_t) {
  if (maxDepth) *maxDepth = INT32_MAX;
  if (!request.automatic || !depth || !rate || *depth <= 1 || !g_pSignalMgr) return false;
  const double span = g_pSignalMgr->GetTimeSpan(window == 1 ? 1 : 0);
  if (!(span > 0)) return false;
  if (const cAcqSmplRate* table = request.rateTable)
    *rate = RateLadderAt(table->FindRate((*depth - 1) / span, kRateAtOrBelow));
  return false;
}

bool cMuxingConfig::SetMode(int32_t mode) {
  if (mode < 0 || mode > 4 || mode == mode_) return false;
  mode_ = mode;
  Program(mode);
  return true;
}
