// The measurement engine's analysis tables: made once on the acquisition thread when it starts,
// before any measurement, math function or mask test exists, and freed at shutdown.
#pragma once

// One-time start-up of the analysis engine (the acquisition thread's start). The engine fills in
// its tables here.
void InitAnalysis();
// Frees the analysis-engine tables (shutdown).
void FreeAnalysisEngineTables();
