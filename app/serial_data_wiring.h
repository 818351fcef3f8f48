// What the serial data measurements (clock recovery, data TIE, de-emphasis, the 8b10b decode and
// the serial search) read of the serial data settings and the serial-decode tables.
#pragma once

void InstallSerialDataContracts();
