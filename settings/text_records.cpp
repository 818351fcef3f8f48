/*
 * Fills the text-record slots in one fixed pass, this layer's own tables first and then those of
 * the subsystems above, reached through a replaceable neighbour object.
 */
#include "settings/text_records.h"

#include "acquisition/acq_text.h"
#include "core/contract.h"
#include "core/source_names.h"
#include "settings/channel_sets.h"
#include "settings/digital_bulk.h"
#include "settings/neighbours.h"

namespace {
cContract<cTextRecordNeighbours> g_textRecordsNeighbours;
}  // namespace

cTextRecordNeighbours& TextRecordNeighbours() { return g_textRecordsNeighbours.Get(); }
void InstallTextRecordNeighbours(std::unique_ptr<cTextRecordNeighbours> impl) {
  g_textRecordsNeighbours.Install(std::move(impl));
}

void InstallAllTextRecords(int32_t /*group*/) {
  // Must come first: it empties the slots, and run later it would wipe the tables just installed.
  InitLabelTables();
  InstallAcqText();
  InstallChannelSummaries();
  cTextRecordNeighbours& n = TextRecordNeighbours();
  n.InstallCalTextRecords();
  n.InstallTriggerTextRecords();
  n.InstallMathTextRecords();
  n.InstallFileTextRecords();
  n.InstallGuiTextRecords();
  if (ModelHasDigitalChannels()) InstallDigitalSummary();
}
