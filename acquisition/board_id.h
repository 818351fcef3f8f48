// The acquisition board's identity as the scope driver reports it: the board id (the 6-bit id of
// the board flag word, plus 8 for a board of kind 0) and the board revision (bits 6-9 of the flag
// word). Both are read once, on the first call that finds the device answering.
#pragma once
#include <cstdint>

// 64 while the id has not been read (no device, or its requests failed).
int32_t GetAcqBoardId();
// 16 while it has not been read.
int32_t GetAcqBoardRevision();
// Forgets what was read (a new device was opened).
void ResetAcqBoardIdentity();
