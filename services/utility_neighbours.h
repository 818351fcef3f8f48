// What the utility operations need of the remote interface, the display, the view, the probes and
// the application above them. Defaults: no probe bus, no remote command, nothing shown, no
// upgrade source.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

class cProbeBusAccess;

class cUtilityNeighbours {
 public:
  virtual ~cUtilityNeighbours() = default;
  // The GPIB remote session takes its new address. The default is right: the GPIB library is
  // outside this system, and the session reads its address when it opens.
  virtual void SetGpibSessionAddress(uint32_t /*address*/) {}
  // The commands of the utility group's momentary controls 16 (the main window's command 700)
  // and 33-35 (the view's web pages).
  virtual void RunViewCommand(int32_t /*id*/) {}
  // The probe bus of the probe-bus debug commands.
  virtual cProbeBusAccess& ProbeBus();

  // The remote-command debug log: remote debugging marked active, the remote runtime's debug
  // sinks told 0 (the log starts) or 1 (it stops), the debug text window shown or hidden.
  virtual void SetRemoteDebugActive(bool /*on*/) {}
  // The default is right: the remote runtime registers no debug sink, so its list is empty.
  virtual void NotifyDebugSinks(int32_t /*value*/) {}
  virtual void ShowDebugWindow(bool /*on*/) {}
  // True while a remote command makes the current change.
  virtual bool IsRemoteCommand() { return false; }
  // The data directory: the remote disk commands' current directory when one is set. The
  // default, the instrument's own data folder, is right before a client chose one.
  virtual std::string DataDirectory() { return "C:\\scope\\data"; }
  // The open debug dialog shows the log file's name.
  virtual void ShowDebugFileName(const std::string& /*path*/) {}

  // The upgrade-availability check for the selection (1 software, 2 hardware, 3 both), run on
  // the check's worker thread. It tells about new software or hardware; it never runs anything
  // it finds. The default is right while no source of upgrades is named: nothing is fetched.
  virtual void CheckForUpgrades(int32_t /*selection*/) {}
  // Automatic upgrade checks are enabled at start-up. The default is right: no preference names
  // them, and with no source of upgrades (above) each start would only report that the server
  // could not be reached; the notification switches still run a check when asked.
  virtual bool AutomaticUpgradeChecks() { return false; }
};
cUtilityNeighbours& UtilityNeighbours();                                  // never null
void InstallUtilityNeighbours(std::unique_ptr<cUtilityNeighbours> impl);  // null: defaults
