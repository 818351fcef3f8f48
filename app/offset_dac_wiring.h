// The channels' offset DACs of the acquisition floor are the board's own: on a Kandor board the
// Fennick offset channels of its DAC table, on the other boards none.
#pragma once

void InstallOffsetDacContracts();
