// The values the remote waveform transfer's queries answer (controls 27-48 of the memory group):
// what a binary save of the transfer source over its view would write into the file's header.
#pragma once
#include <cstdint>

// The answer of query control `id` for signal `source` over view `view` (0 the whole record, 1
// or 2 the part shown in window 1 or 2). Sources without a signal, spectra (kind 4) and ids
// without an answer give 0.
double TransferQueryValue(int32_t id, int32_t source, int32_t view);
// The same for the data a transfer in `format` (the format control's value) sends: the Y
// increment and origin (ids 41 and 42) of BYTE data are those of its bytes, whose values then
// hold to (byte - Y reference) x Y increment + Y origin like the codes of the other formats.
double TransferQueryValue(int32_t id, int32_t source, int32_t view, int32_t format);
