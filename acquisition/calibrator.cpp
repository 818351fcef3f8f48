/*
 * Defines the shared pointer to the process's calibrator, initially null.
 */
#include "acquisition/calibrator.h"

cCalibrator* g_pCalibrator = nullptr;
