// What the measurement algorithms reach above them: the busy notice (user message 170) that a
// very long edge search keeps shown until edge finding is done.
#pragma once

void InstallMeasureAlgorithmContracts();
