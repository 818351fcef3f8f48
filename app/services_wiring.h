// What the support services ask of the view, the screen and the acquisition: the e-mail
// service's screen picture, network flag and acquisition stop.
#pragma once
#include <memory>

class cDisplayManagerNeighbours;

void InstallServicesContracts();
// The display manager's neighbours as the application installs them.
std::unique_ptr<cDisplayManagerNeighbours> MakeDisplayManagerNeighbours();
