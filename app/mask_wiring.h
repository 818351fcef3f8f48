// What the mask test asks of the application: the internal command session for its SETUP blocks
// and saved setups, the remote error queue and events, message boxes, its results panel, the
// analyzer's reset; and the mask test as the owner of its settings group, of the command set's
// mask files and counters and of the database's regions.
#pragma once

void InstallMaskContracts();
