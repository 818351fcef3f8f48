/*
 * Owns the one shared hit list, created empty on first use.
 */
#include "measure/serial_search_hits.h"

std::vector<double>& SerialSearchHits() {
  static std::vector<double> hits;
  return hits;
}
