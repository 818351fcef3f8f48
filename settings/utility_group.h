// What control group 37 (the utility and e-mail settings) needs of its owner above: the e-mail
// service and the utility operations. Until the owner is installed the instrument has no network
// here, the mail set-up is never complete (so e-mail on trigger stays off) and the changes reach
// nobody.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

class cUtilityGroupNeighbours {
 public:
  virtual ~cUtilityGroupNeighbours() = default;
  virtual bool HasNetwork() { return false; }
  // The network is there and the To and server texts are not blank.
  virtual bool IsMailSetupComplete() { return false; }
  // E-mail on trigger is being switched on: true when the mail server answers.
  virtual bool CheckMailServer() { return false; }
  // After a change of control `id` of the group (the control's notify).
  virtual void ControlChanged(int32_t /*id*/) {}
  // The probe-bus command of control `id` (17 write, 18 read) with its text; a read replaces
  // *text by its result.
  virtual void RunProbeCommand(int32_t /*id*/, std::string* /*text*/) {}
  // The group's reapply, after the settings part of it (trigger actions and notification switches
  // off, the mail texts at their defaults): the run-time state and the registry copies.
  virtual void Reapply() {}
  // The reset-default, before the reapply: the registry copies that a default setup resets.
  virtual void ResetDefault() {}
};
cUtilityGroupNeighbours& UtilityGroupNeighbours();  // never null
void InstallUtilityGroupNeighbours(
    std::unique_ptr<cUtilityGroupNeighbours> impl);  // null: defaults
