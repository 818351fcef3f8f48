// Sessions to laboratory instruments: the small instrument I/O layer the calibration's external
// instruments talk through.
//
// Addresses:
//   "lan[<host>]:kvib,<n>"  instrument n (0-30) on the IEEE-488 bus behind a LAN gateway at <host>,
//                           reached over TCP at the port of the platform.conf key
//                           `instruments.gateway_port` (default 1234). The gateway speaks the
//                           usual "++" controller commands: "++addr <n>" selects the instrument,
//                           "++read eoi" fetches its reply, "++clr" clears it and "++loc" hands it
//                           back to its front panel.
//   "COM<n>"                the serial port of the platform.conf key `instruments.com<n>`
//                           (default /dev/ttyS<n-1>), 9600 baud, 8 data bits.
// Every command and reply is a line of text ending in a line feed. A reply is cut at
// kInstrumentReplySize - 1 bytes; a peer that closes or stays silent past the time-out fails the call.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace plat::instio {

constexpr size_t kInstrumentReplySize = 256;
constexpr int32_t kDefaultGatewayPort = 1234;
constexpr int32_t kLastBusAddress = 30;

// A parsed address: a gateway host and bus address, or a serial device path.
struct sInstrumentAddress {
  bool serial = false;
  std::string host;  // the gateway (LAN) or the device path (serial)
  int32_t busAddress = 0;
};
// False for an address of neither form (nothing is opened).
bool ParseInstrumentAddress(const char* address, sInstrumentAddress* out);

// A session number above 0, or 0 when the address cannot be opened.
int32_t OpenSession(const char* address);
// Closes the session; 0 done, -1 for a session that is not open.
int32_t CloseSession(int32_t session);
// The time-out of every later read of the session; 0 done, -1 for a session that is not open.
int32_t SetSessionTimeout(int32_t session, int32_t milliseconds);
// Writes the text; 0 done, -1 when the session is not open or the peer has gone.
int32_t WriteText(int32_t session, const char* text);
// Writes the query and reads one reply line into `reply` (without its line feed, NUL-ended, at
// most size - 1 bytes). 0 done, -1 failed (the reply is then empty).
int32_t Prompt(int32_t session, const char* query, char* reply, size_t size);
// Clears the instrument (LAN: the gateway's device clear; serial: nothing).
int32_t ClearDevice(int32_t session);
// Hands the instrument back to its front panel before a close (LAN only).
int32_t GoToLocal(int32_t session);

// Sets the stop bits (1 or 2) of a serial port named "COM<n>"; false when the port cannot be
// opened or set.
bool SetSerialStopBits(const char* port, int32_t stopBits);

}  // namespace plat::instio
