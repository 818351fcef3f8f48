// The hits of the serial search: the times (seconds, in time order) at which the search found
// its pattern in the symbol stream of the search source. The search measurement writes them on
// the analyzer thread; the navigation reads them while acquisition and analysis are paused.
#pragma once
#include <vector>

std::vector<double>& SerialSearchHits();
