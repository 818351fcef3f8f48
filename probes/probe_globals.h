// The probe objects the family's bring-up makes, published by the probe manager for the other
// probe code: the interface chip, the probe bus and the file interface. None is owned here.
#pragma once

class cProbeInterfaceIF;
class cProbeI2CBus;
class cProbeFileIF;

extern cProbeInterfaceIF* g_pProbeInterface;
extern cProbeI2CBus* g_pProbeI2CBus;
extern cProbeFileIF* g_pProbeFileIF;
