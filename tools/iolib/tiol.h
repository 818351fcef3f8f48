// The instrument I/O operations the companion programs call: sessions by number over
// cInstrumentLink (instrument_link.h has the addresses and what a read returns).
#pragma once
#include <cstddef>
#include <cstdint>

#include "tools/iolib/instrument_link.h"

namespace tiol {

using Session = int32_t;
// Called with the session and the error code of any failing operation once installed; the
// programs that install one end inside it.
using ErrorHandler = void (*)(Session session, int32_t error);

// A session number above 0, or 0 when the address cannot be opened (LastOpenError says why).
Session Open(const char* address);
int32_t LastOpenError();
void Close(Session session);
// Sends `count` bytes; `end` ends the message. 0 or an error code.
int32_t Write(Session session, const void* data, size_t count, bool end, size_t* written);
// Reads into the buffer; `reason` gets iolib::kReason* bits (kReasonBufferFull while the message
// goes on), `count` the bytes stored (the terminator included). 0 or an error code.
int32_t Read(Session session, void* buffer, size_t size, int32_t* reason, size_t* count);
// The character that also ends a read (iolib::kNoTermChar: none).
void SetTermChar(Session session, int32_t ch);
void SetTimeout(Session session, int32_t milliseconds);
int32_t DeviceClear(Session session);
void InstallErrorHandler(ErrorHandler handler);
const char* ErrorText(int32_t code);

}  // namespace tiol
