// The Kandor family's contracts and its row of the board-family factory.
#pragma once

void InstallKandorContracts();
// The memory-controller code's view of the board, once the board is known to be a Kandor board
// (the Velmar family's view, installed with every contract, serves the other boards).
void InstallKandorBoardContracts();
