// The option designations the instrument reports (*OPT?, *IDN?): the memory-depth designation
// first, then the options the model carries, in a fixed order.
#pragma once
#include <cstdint>
#include <string>

struct sModelEntry;

// The memory depth in whole millions of points followed by "M" ("32M"); the mixed-signal channels
// "MSO". Comma-separated; empty when nothing is fitted (a depth below one megapoint is standard
// memory and names no option).
std::string OptionDesignations(const sModelEntry& model, int32_t memoryDepth);
