// What the support services ask of the view, the screen and the acquisition: the e-mail
// service's screen picture, network flag and acquisition stop.
#pragma once

void InstallServicesContracts();
