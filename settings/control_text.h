// A control's name and value as the settings texts show them ("Offset 500 mV"). Each writes into
// the buffer (of `size` bytes, always terminated, cut to fit) and answers the end of the text.
#pragma once
#include <cstddef>

struct sControl;

// The control's name with its first letter upper-cased when it is a lower-case letter ("" for a
// control without a name).
char* FormatControlName(const sControl* control, char* buffer, size_t size);
// A Continuous control's value in engineering notation with at most (its digits - 2) digits and
// its resolution (percent values without a prefix blank), an integer as decimal text; then its
// units, and "/" when its value flags ask for it. Nothing for other kinds.
char* FormatControlNumber(const sControl* control, char* buffer, size_t size);
// The name, one blank, then the value: a Continuous control's number, a OneofN control's current
// entry name; nothing for other kinds.
char* FormatControlText(const sControl* control, char* buffer, size_t size);
