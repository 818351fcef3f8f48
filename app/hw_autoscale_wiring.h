// The hardware autoscale's trigger counters: the secondary trigger chip's event counters.
#pragma once

void InstallHwAutoscaleWiring();
