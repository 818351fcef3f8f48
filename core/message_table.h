// The numbered messages of the status line: one constant record per message number.
#pragma once
#include <cstdint>

// A message record. The text may hold "%" where a caller's text is substituted; the short text
// replaces it when the substituted text would not fit on the status line (it may be empty).
struct sUserMessage {
  int32_t type;       // 0 system fault, 1 error, 2 information, 3 progress, 5 listening,
                      // 6 busy, 7 undefined run-time slot, 8 acquisition state
  int32_t priority;   // rank within the type, lower first; for type 3 the progress index
  uint32_t duration;  // bit 31 clearable; the display time in milliseconds is the whole word
                      // with bit 30 set, else the word without bit 31; 0x7FFFFFFF and above:
                      // no time-out
  const char* text;
  const char* shortText;
};

// Messages 1 to 199.
constexpr int kConstantMessageCount = 199;
extern const sUserMessage g_ConstantUserMessages[kConstantMessageCount];
