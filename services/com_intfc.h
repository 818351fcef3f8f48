// The automation object com_intfc (ProgID "Lumetrum.comintfc", one instance), whose class id is
// the application's AppID.
#pragma once

// Registers the automation object's class factory (start-up). Nothing is registered until the
// automation layer exists.
void RegisterComIntfcFactory();
