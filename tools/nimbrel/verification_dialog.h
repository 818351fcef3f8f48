// Nimbrel's "Factory Cal Verification" dialog: three read-only fields with their labels (status,
// calibration date, calibration temperature) and an OK button that closes it. The program ends
// when the dialog closes.
#pragma once
#include "platform/ui/windef.h"
#include "tools/nimbrel/calibration_record.h"

namespace nimbrel {

constexpr int kStatusField = 1000;
constexpr int kDateField = 1001;
constexpr int kTemperatureField = 1002;

// The dialog, shown with `fields` (it posts the quit message when it is destroyed).
HWND CreateVerificationDialog(const sFields& fields);

}  // namespace nimbrel
