#include "analysis/serial/serial_decode_services.h"

#include "analysis/serial/symbol_table_8b10b.h"

bool cSerialDecodeServices::BuildDecodeTables() { return g_8b10bTable.BuildDataCodes(); }
