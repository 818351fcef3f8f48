// What the colour-grade database's and the eye's measurements reach above the engine: the channels
// the database's definition is fed by, and the board temperature.
#pragma once

void InstallDatabaseAnalysisContracts();
