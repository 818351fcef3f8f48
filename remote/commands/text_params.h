// The text of a string parameter, as given or made fit for the screen.
#pragma once
#include <string>

struct sPxlParam;

// The string's characters (empty without one).
std::string ParamText(const sPxlParam* param);
// The same with every control character shown as a blank.
std::string PrintableText(const sPxlParam* param);
