// The part instances of the low-speed serial decodes: SPI with chip select (clock 183, data 184,
// select 185), SPI without (clock 187 with the frame gap, data 188), I2C (SCL 190, SDA 191).
// The parts are linked in a ring through their partner links; each parks its source's edges when
// it runs, and the part that finds every other part fresh extracts the bit list into the data
// part's outputs (measure/serial_results.h) through measure/serial_bit_extract.h.
//
// Statuses: 0; 4 no parameter record or a part missing (message 13); 5 too few edges; 28 no
// fresh data (I2C); -3 waiting for a partner part; a failing crossing or sampling status.
#pragma once
#include <cstdint>

struct sMeasInstance;

int32_t DecodeSpiPart(sMeasInstance* i, int32_t* status, double* value,
                      uint32_t newData);  // 183-188
int32_t DecodeI2cPart(sMeasInstance* i, int32_t* status, double* value,
                      uint32_t newData);  // 190, 191
