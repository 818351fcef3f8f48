// The remote interface runtime as the rest of the instrument starts and stops it: the GPIB and
// LAN session threads, the remote status model and the enumeration tables of the command parser.
#pragma once
#include <cstdint>

// Initialises the remote enumeration tables and the remote status model (start-up).
void InitRemoteEnumTables();
void InitRemoteStatusModel();
// Initialises the GPIB interface: 0 on success, non-zero when it failed (the start-up then
// continues without GPIB).
int32_t InitRemoteInterface();
// Starts the GPIB and LAN session threads.
void StartRemoteThreads();
// Tells both sessions to end (the shutdown passes reason 10).
void StopRemoteSessions(int32_t reason);
