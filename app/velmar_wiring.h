// The Velmar family's contracts: what it needs of the remote sessions, and the memory-controller
// code's view of the board.
#pragma once

void InstallVelmarContracts();
