#include "core/active_ui_object.h"

#include <mutex>
#include <utility>

#include "platform/ui/message.h"
#include "platform/ui/window.h"

namespace {

std::atomic<uint32_t> g_constructed{0};

std::mutex g_factoryLock;
PlainDialogFactory& Factory() {
  static PlainDialogFactory* factory = new PlainDialogFactory;
  return *factory;
}

}  // namespace

// ---- ActiveUIObject -----------------------------------------------------------------------------

ActiveUIObject::ActiveUIObject(std::string threadName) : ui::UiThread(std::move(threadName)) {
  g_constructed.fetch_add(1);
}

ActiveUIObject::~ActiveUIObject() { Stop(); }

uint32_t ActiveUIObject::ConstructedCount() { return g_constructed.load(); }

void ActiveUIObject::RequestStop() {
  stopCounter_.fetch_add(1);
  // A message makes an idle thread look at the counter again.
  if (IsRunning()) ui::PostThreadMessage(ThreadId(), WM_NULL, 0, 0);
}

void ActiveUIObject::Stop() {
  stopCounter_.fetch_add(1);
  // The quit request is handed out once the posted messages are done: the thread's next idle
  // moment. Join, not a bounded wait: the thread may still use this object until it ends.
  ui::UiThread::Stop();
}

bool ActiveUIObject::OnIdle(long count) {
  (void)count;
  if (stopCounter_.load() != 0) ui::PostQuitMessage(0);
  return false;
}

// ---- cTransientDialog ---------------------------------------------------------------------------

void SetPlainDialogFactory(PlainDialogFactory factory) {
  std::lock_guard<std::mutex> hold(g_factoryLock);
  Factory() = std::move(factory);
}

cTransientDialog::cTransientDialog(uint32_t resourceId, std::unique_ptr<cDialogObject> dialog,
                                   HWND parent)
    : ActiveUIObject("TransientDialog"),
      resourceId_(resourceId),
      dialog_(std::move(dialog)),
      parent_(parent) {
  // The object is made here, on the owner's thread, so that GetDialog never races the dialog's
  // thread; only its window is made over there.
  if (!dialog_) {
    std::lock_guard<std::mutex> hold(g_factoryLock);
    if (Factory()) dialog_ = Factory()();
  }
  Start();
}

cTransientDialog::~cTransientDialog() {
  Stop();
  dialog_.reset();
}

bool cTransientDialog::InitInstance() {
  if (!dialog_) return false;
  const HWND parent = parent_ ? parent_ : ui::GetDesktopWindow();
  if (!dialog_->CreateModeless(resourceId_, parent)) return false;
  const HWND h = dialog_->GetSafeHwnd();
  RECT r;
  if (!h || !ui::GetWindowRect(h, &r)) return false;
  const int width = r.right - r.left;
  const int height = r.bottom - r.top;
  const int x = ui::kScreenWidth / 2 - width / 2;
  const int y = ui::kScreenHeight / 2 - height / 2;
  ui::SetWindowPos(h, HWND_TOP, x, y, 0, 0, SWP_NOSIZE);
  ui::ShowWindow(h, SW_SHOW);
  SetMainWindow(h);
  return true;
}

int cTransientDialog::ExitInstance(int runResult) {
  (void)runResult;
  return 0;
}
