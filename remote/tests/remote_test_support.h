// Test support for the remote interface: a GUI thread with a view window that runs the remote
// commands handed to it, and a fixture that starts the remote interface on loopback ports of its
// own choosing and shuts it down again.
#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "core/instrument_info.h"
#include "core/system_action.h"
#include "platform/os/config.h"
#include "platform/os/sync.h"
#include "platform/ui/message.h"
#include "platform/ui/window.h"
#include "remote/commands/command_set_install.h"
#include "remote/gui_execute.h"
#include "remote/tests/gui_thread.h"
#include "remote/lan/tests/lan_test_support.h"
#include "remote/lan_library.h"
#include "remote/remote_if.h"
#include "remote/remote_session.h"
#include "testing/temp_root.h"

namespace remote_test {

// The remote interface started as the application starts it, with the GUI thread pumping.
class RemoteTest : public vantor::testing::TempRootTest {
 protected:
  void SetUp() override {
    plat::config::Set("lan.bind", "127.0.0.1");
    plat::config::Set("lan.reverse_lookup", "0");
    plat::config::Set("lan.telnet.port", "0");
    plat::config::Set("lan.socket.port", "0");
    RegisterLanDriverLibrary();
    InstallInstrumentCommandSet();
    gui_ = std::make_unique<GuiThread>();
    savedSerial_ = g_InstrumentInfo.GetSerialNumber();
  }
  void TearDown() override {
    Stop();
    gui_.reset();
    UnregisterLanDriverLibrary();
    // The instrument's identity is process-wide: a test that renamed the frame (:SERial) hands
    // the next test, on its fresh root, the serial number this one found.
    if (savedSerial_ != g_InstrumentInfo.GetSerialNumber())
      g_InstrumentInfo.SaveSerialNumber(savedSerial_.c_str());
  }
  // Sessions and threads; the result of InitRemoteInterface.
  int32_t Start() {
    InitRemoteStatusModel();
    const int32_t r = InitRemoteInterface();
    StartRemoteThreads();
    started_ = true;
    return r;
  }
  void Stop() {
    if (!started_) return;
    started_ = false;
    ShutdownRemoteInterface();
    // The shutdown refuses every later hand-over to the GUI thread; the next test hands its
    // units over as a fresh process does.
    AcceptRemoteUnits();
  }
  int SocketPort() const { return LanLibraryServerPort(RemoteLanStream(), false); }
  // Runs an internal command string; the reply.
  static std::string Internal(const std::string& command) {
    char reply[kInternalCommandSize];
    ExecuteInternalCommand(command.c_str(), reply);
    return reply;
  }

  std::unique_ptr<GuiThread> gui_;
  bool started_ = false;
  std::string savedSerial_;
};

}  // namespace remote_test
