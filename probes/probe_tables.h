// The built-in probe descriptions: the blocks of every type id, the accessory descriptors, the
// names of the resistor-coded types and of the accessory kinds, and the smart-probe models.
#pragma once
#include <cstdint>

#include "probes/probe_blocks.h"

constexpr int32_t kProbeTypeNameCount = 20;
constexpr int32_t kAdapterDescCount = 13, kHeadDescCount = 9;
constexpr int32_t kSmartProbeModelCount = 10;

// Display names of ids 0-19; null for other ids.
const char* ProbeTypeName(int32_t id);
// Long and short names of accessory kinds 0-31; "" for other kinds.
const char* AccessoryLongName(int32_t kind);
const char* AccessoryShortName(int32_t kind);

// The built-in blocks of a type id; null where the id has none (gain and input blocks: 0-42;
// text and capability blocks, accessory and settings-group lists: 21-42).
const sProbeGainBlock* BuiltInGainBlock(int32_t id);
const sProbeInputBlock* BuiltInInputBlock(int32_t id);
const sProbeTextBlock* BuiltInTextBlock(int32_t id);
const sProbeCapBlock* BuiltInCapBlock(int32_t id);
const sProbeAccessoryList* BuiltInAccessories(int32_t id);
const sProbeCtrlGrpList* BuiltInCtrlGrps(int32_t id);

// Accessory descriptors: adapters 0-12, heads 0-8; null outside.
const sProbeAccessoryDesc* AdapterDesc(int32_t index);
const sProbeAccessoryDesc* HeadDesc(int32_t index);

// The smart-probe models: the index of a model name (-1 when unknown) and the lists and extras
// of a model index.
struct sSmartModelExtras {
  const char* description;
  float delay;
};
int32_t SmartProbeModelIndex(const char* model);
const sProbeCtrlGrpList* SmartModelCtrlGrps(int32_t index);
const sProbeAccessoryList* SmartModelAccessories(int32_t index);
const sSmartModelExtras* SmartModelExtras(int32_t index);
