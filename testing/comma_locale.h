// A process locale whose decimal point is a comma, built for the test under a folder of its own:
// what the program writes must not follow it.
#pragma once
#include <string>

namespace vantor::testing {

// Builds the German locale under `dir` and makes it the process locale; false when the host
// cannot build it.
bool EnterCommaLocale(const std::string& dir);
// The "C" locale again.
void LeaveCommaLocale();

}  // namespace vantor::testing
