// The analysis requests: a signal in any of the request sets is an analysis request pending
// until the update pass drains the sets.
#include "core/analysis_requests.h"

#include <gtest/gtest.h>

namespace analysis_requests_test {

TEST(AnalysisRequests, ARequestIsPendingUntilTheDrain) {
  InstallAnalysisNeighbours(nullptr);
  ResetAnalysisRequests();
  EXPECT_FALSE(AnalysisRequestPending());
  sSignalSet sAnalysisRequests::*const sets[] = {&sAnalysisRequests::changedData,
                                                 &sAnalysisRequests::measureRequest,
                                                 &sAnalysisRequests::markerUpdate};
  for (sSignalSet sAnalysisRequests::*set : sets) {
    (g_AnalysisRequests.*set).Add(2);
    EXPECT_TRUE(AnalysisRequestPending());
    AnalyzeRequestedSignals();
    EXPECT_FALSE(AnalysisRequestPending());
  }
  // Channels waiting for fresh data and given-up analyses are not requests waiting for the drain.
  g_AnalysisRequests.awaitingData.Add(1);
  g_AnalysisRequests.givenUp.Add(3);
  EXPECT_FALSE(AnalysisRequestPending());
  ResetAnalysisRequests();
}

}  // namespace analysis_requests_test
