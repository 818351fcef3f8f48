// The style marks of the instrument's rich-text lines (the self-test log, the probe sheets' text
// windows): "&B" bold, "&U" underlined, "&I" italic, "&E" end of a style and "&C<n>&" colour n,
// n one or more decimal digits. Plain text windows show a line without them.
#pragma once
#include <string>

// The line without its style marks. A "&" that starts no mark stays, as does a colour mark
// without its digits or its closing "&".
std::string WithoutTextMarks(const std::string& line);
