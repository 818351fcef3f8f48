// The Kandor family's contracts and its row of the board-family factory.
#pragma once

void InstallKandorContracts();
