// The trigger driver: one process-wide object of the board family's subclass, made by the family
// and deleted at shutdown.
#pragma once

class cTrigDriver {
 public:
  virtual ~cTrigDriver() = default;
};

extern cTrigDriver* g_pTrigDriver;

// Deletes the trigger driver when it exists (shutdown).
void DeleteTriggerDriver();
