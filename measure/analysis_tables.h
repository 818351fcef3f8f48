// The measurement engine's analysis tables, made when the engine first needs them.
#pragma once

// Frees the analysis-engine tables (shutdown).
void FreeAnalysisEngineTables();
