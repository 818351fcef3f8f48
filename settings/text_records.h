// The text records of the settings summary: every subsystem's table installed into its slot, in
// one order, whenever the control groups are built (the after-initialisation handler of the
// control group without controls).
#pragma once

#include <cstdint>
#include <memory>

// The installers of the subsystems above the settings that keep text records of their own
// (calibration slot 6, trigger 7, math 11, files 12, user interface 13). The defaults install
// nothing: the slot keeps the empty table until its owner arrives.
class cTextRecordNeighbours {
 public:
  virtual ~cTextRecordNeighbours() = default;
  // The calibration's, math's, files' and GUI's tables (slots 6, 11, 12 and 13) hold no record
  // of the summary: the default is right, the emptied slot is their table.
  virtual void InstallCalTextRecords() {}
  virtual void InstallTriggerTextRecords() {}
  virtual void InstallMathTextRecords() {}  // default is right: an empty table (above)
  virtual void InstallFileTextRecords() {}  // default is right: an empty table (above)
  virtual void InstallGuiTextRecords() {}   // default is right: an empty table (above)
};
cTextRecordNeighbours& TextRecordNeighbours();                                  // never null
void InstallTextRecordNeighbours(std::unique_ptr<cTextRecordNeighbours> impl);  // null: defaults

// Empties every slot, then installs the acquisition's header (slot 1), the settings' channel
// summaries (slot 1 again: they take the slot, the header's records stay registered), the
// neighbours' tables and, on a model with digital channels, the digital summary (slot 8).
void InstallAllTextRecords(int32_t group);
