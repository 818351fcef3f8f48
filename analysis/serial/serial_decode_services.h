// The serial data analysis's answer to what the serial data settings ask of it: the one-time
// build of the 8b10b table and the copy of each setting into the serial-analysis parameter block.
#pragma once
#include "settings/serial_settings.h"

class cSerialDecodeServices : public cSerialSettingsNeighbours {
 public:
  bool BuildDecodeTables() override;
  void StoreSerialSetting(int32_t id) override;
};
