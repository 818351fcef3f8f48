// The serial data analysis's answer to what the settings model asks of it.
#pragma once
#include "settings/serial_services.h"

class cSerialDecodeServices : public cSerialServicesNeighbours {
 public:
  bool BuildDecodeTables() override;
};
