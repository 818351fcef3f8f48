// The acquisition records of the settings texts (acquisition/acq_text.h) read the acquisition
// controls and the instrument's identity through the application.
#pragma once

void InstallAcqTextContracts();
