// The outcome of "is <": the mask test's results panel and the remote sessions' limit events.
#pragma once

void InstallLevelCompareWiring();
