// The owner of control group 37 (settings/utility_controls.h): the e-mail service and the utility
// operations answer the group's changes. The application installs it (app/services_wiring.cpp).
#pragma once
#include <memory>

class cUtilityGroupNeighbours;

std::unique_ptr<cUtilityGroupNeighbours> MakeUtilityGroupOwner();
