// The LAN driver library the LAN session loads ("kvinetdr.dll"), made of the built-in LAN driver:
// its entry starts the configured telnet and socket servers and returns one stream over them.
// The stream serves one connection at a time, in the order the clients connected: a read waits
// until a connection exists; a client that has gone (also one that left while it waited) is read
// to the end of what it sent, so that its commands run (the session skips its queries), and its
// replies are dropped; the end
// of a connection reads as end of input (262) until the reader clears the input (ioc_clear_input,
// at the end of its run), and the next read then goes to the next connection. The status byte,
// the service-request enable mask and the hooks the session registers are kept by the stream and
// carried over to every connection it serves.
#pragma once
#include <cstdint>

#include "remote/lang/pxl_stream.h"

// Connections waiting behind the one being served; a client beyond them is refused.
inline constexpr int32_t kLanLibraryMaxWaiting = 16;
// Status of the entry when neither server could start (the port is taken or not allowed).
inline constexpr int32_t kLanLibraryNoServer = 29;

// Registers the library with the platform's loader under its file name; unregistering makes the
// loader find no library (streams already open keep working).
void RegisterLanDriverLibrary();
void UnregisterLanDriverLibrary();

// The port the socket (or telnet) server of a stream of this library listens on; 0 when the
// stream is not one of this library's or that server did not start.
int32_t LanLibraryServerPort(const pxl_stream* stream, bool telnet);

// Whether the client of the connection being served has gone (closed or reset its connection);
// false when the stream is not one of this library's or no connection is being served.
bool LanLibraryClientDeparted(pxl_stream* stream);
