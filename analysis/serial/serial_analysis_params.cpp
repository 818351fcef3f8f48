/*
 * Holds the single parameter block, constructed on the first call and therefore usable during
 * other files' static initialization.
 */
#include "analysis/serial/serial_analysis_params.h"

sSerialAnalysisParams& SerialAnalysisParams() {
  static sSerialAnalysisParams params;
  return params;
}
