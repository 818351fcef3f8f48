#include "core/user_messages.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <memory>
#include <optional>

#include "core/contract.h"
#include "core/options.h"
#include "core/os_wrappers.h"
#include "core/pool_list.h"
#include "core/source_names.h"
#include "core/startup_trace.h"
#include "core/thread_control.h"
#include "platform/os/sync.h"
#include "platform/ui/message.h"
#include "platform/ui/message_box.h"
#include "platform/ui/ui_thread.h"
#include "platform/ui/window.h"

namespace {

constexpr int32_t kActiveMessageCount = 32;
constexpr int32_t kRunTimeSlotCount = kLastRunTimeMessage - kFirstRunTimeMessage + 1;
constexpr uint32_t kClearable = 0x80000000u;
constexpr uint32_t kWholeWordTime = 0x40000000u;
constexpr uint32_t kNoTimeOut = 0x7FFFFFFFu;
constexpr uint32_t kAllowsShortDisplay = 0x400u;  // 1,024 ms

const char kUninitialisedText[] = "Var Message Uninitialized";
const char kProgressBar[] = ":  0% [____________________ 100%";
constexpr int kBarCells = 20;

// Glyphs of the display font that draw the progress bar.
constexpr char kBarStart = '\xDD';
constexpr char kBarEmpty = '\xC4';
constexpr char kBarFull = '\xDB';

// The message lock guards the active list, the display-timer id and the run-time slot records
// (re-entered by RedisplayMessages from within UpdateActiveMessages).
cCritSec& MessageLock() {
  static cCritSec lock;
  return lock;
}

cContract<cUserMessageNeighbours> g_userMessagesNeighbours;

cPoolList g_userMessagesActive;
UINT_PTR g_displayTimerId = 0;
uint32_t g_nextSerial = 1;
std::atomic<int32_t> g_progress[8];

struct sRunTimeSlot {
  sUserMessage record;
  char text[kSlotTextSize];
  char shortText[1];
};
sRunTimeSlot g_slots[kRunTimeSlotCount];
const sUserMessage* g_table[kMessageTableSize];

sRunTimeSlot* SlotRecord(int32_t n) {
  if (n < kFirstRunTimeMessage || n > kLastRunTimeMessage) return nullptr;
  return &g_slots[n - kFirstRunTimeMessage];
}

uint32_t DisplayTime(uint32_t duration) {
  return (duration & kWholeWordTime) ? duration : (duration & ~kClearable);
}

// Copies at most size - 1 bytes of `src` and terminates.
void CopyText(char* dst, size_t size, const char* src) {
  if (size == 0) return;
  size_t n = src ? std::strlen(src) : 0;
  if (n > size - 1) n = size - 1;
  if (n) std::memcpy(dst, src, n);
  dst[n] = '\0';
}

// Appends `src` to the text in `dst`, within `size`.
void AppendText(char* dst, size_t size, const char* src) {
  const size_t used = std::strlen(dst);
  if (used < size) CopyText(dst + used, size - used, src);
}

// Copies `src` into `dst` with every "%" replaced by `substitution`, within `size`.
void Substitute(char* dst, size_t size, const char* src, const char* substitution) {
  if (size == 0) return;
  size_t out = 0;
  for (const char* p = src ? src : ""; *p && out + 1 < size; ++p) {
    if (*p == '%') {
      for (const char* s = substitution; *s && out + 1 < size; ++s) dst[out++] = *s;
    } else {
      dst[out++] = *p;
    }
  }
  dst[out] = '\0';
}

// The text message n shows when it is shown without a name: a template's "%" stands for a name
// no caller gave, so the short text stands for it, or without one the text with the "%" left out.
// Progress lines (type 3) and the run-time slots, whose texts are already filled in, keep their
// "%" characters.
void CopyShownText(char* dst, size_t size, int32_t n, const sUserMessage& rec) {
  const char* text = rec.text ? rec.text : "";
  if (rec.type == 3 || SlotRecord(n) || !std::strchr(text, '%')) {
    CopyText(dst, size, text);
  } else if (rec.shortText && rec.shortText[0]) {
    CopyText(dst, size, rec.shortText);
  } else {
    Substitute(dst, size, text, "");
  }
}

sActiveMessage* Elem(void* p) { return static_cast<sActiveMessage*>(p); }

void InsertInOrder(const sActiveMessage& element) {
  if (g_userMessagesActive.InsertOrdered(cPoolList::kOrderedKeepDuplicates,
                                         cPoolList::kKeyDwordPair, &element))
    return;
  // The list is full: the lowest-ranked message makes room.
  if (void* last = g_userMessagesActive.Last()) g_userMessagesActive.Remove(last);
  g_userMessagesActive.InsertOrdered(cPoolList::kOrderedKeepDuplicates, cPoolList::kKeyDwordPair,
                                     &element);
}

bool SameMessage(const sActiveMessage& a, const sActiveMessage& b) {
  if (a.slot != b.slot) return false;
  // Run-time slots carry texts of their own: a new text is a new message.
  return a.slot < kFirstRunTimeMessage - 1 || std::strcmp(a.text, b.text) == 0;
}

void KillDisplayTimer() {
  if (g_displayTimerId != 0) ui::KillTimer(GetTimerWindow(), g_displayTimerId);
}

// The critical-error box's thread: a hidden frame parents the box; the thread ends once the box
// has been answered.
class CMsgUiThread final : public ui::UiThread {
 public:
  // `unattended` is the caller's scope when nobody is in front of the screen for it (a remote
  // client's command): the box then reports to it and never waits, as the caller's own would.
  CMsgUiThread(const char* text, uint32_t style, const ui::UnattendedMessageBoxes* unattended)
      : ui::UiThread("CMsgUiThread"), text_(text ? text : ""), style_(style), unattended_(unattended) {}
  ~CMsgUiThread() override { Stop(); }

  int32_t Answer() const { return answer_.load(); }
  bool Answered() const { return answered_.load(); }

 protected:
  bool InitInstance() override {
    static const bool registered = [] {
      WNDCLASS wc{};
      wc.lpfnWndProc = ui::DefWindowProc;
      wc.lpszClassName = kFrameClass;
      return ui::RegisterClass(wc) != 0;
    }();
    (void)registered;
    HWND frame = ui::CreateWindowEx(0, kFrameClass, "Scope Screen of Death", WS_OVERLAPPEDWINDOW,
                                    CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                    HWND(), nullptr, nullptr, nullptr);
    SetMainWindow(frame);
    std::optional<ui::UnattendedMessageBoxes> forSession;
    if (unattended_)
      forSession.emplace([caller = unattended_](const ui::MessageBoxRequest& box) { caller->Tell(box); });
    const int answer = ui::MessageBox(frame, text_.c_str(), "Critical Error", style_ | MB_ICONEXCLAMATION);
    answer_.store(answer);
    answered_.store(answer == IDOK || answer == IDRETRY || answer == IDIGNORE || answer == IDYES);
    if (frame) ui::DestroyWindow(frame);
    // Nothing more to do on this thread: it ends without a message loop.
    return false;
  }

 private:
  static constexpr const char* kFrameClass = "CMsgUiFrame";
  const std::string text_;
  const uint32_t style_;
  const ui::UnattendedMessageBoxes* const unattended_;
  std::atomic<int32_t> answer_{0};
  std::atomic<bool> answered_{false};
};

}  // namespace

cUserMessageNeighbours& UserMessageNeighbours() { return g_userMessagesNeighbours.Get(); }

void InstallUserMessageNeighbours(std::unique_ptr<cUserMessageNeighbours> impl) {
  g_userMessagesNeighbours.Install(std::move(impl));
}

void InitUserMessages() {
  TraceStartupCall("InitUserMessages");
  {
    cCritSecLock hold(MessageLock());
    KillDisplayTimer();
    g_displayTimerId = 0;
    g_userMessagesActive.Init(kActiveMessageCount, sizeof(sActiveMessage));
    for (auto& p : g_progress) p = 0;
    for (int i = 0; i < kRunTimeSlotCount; ++i) {
      sRunTimeSlot& s = g_slots[i];
      CopyText(s.text, sizeof s.text, kUninitialisedText);
      s.shortText[0] = '\0';
      s.record = {7, 0, 0, s.text, s.shortText};
    }
    for (int n = 1; n <= kMessageTableSize; ++n) {
      if (n <= kConstantMessageCount)
        g_table[n - 1] = &g_ConstantUserMessages[n - 1];
      else if (sRunTimeSlot* s = SlotRecord(n))
        g_table[n - 1] = &s->record;
      else
        g_table[n - 1] = nullptr;
    }
  }
  UserMessageNeighbours().RegisterCalMessages();
}

bool SetUserMessageEntry(int32_t n, const sUserMessage* record) {
  if (n < kFirstCalMessage || n > kMessageTableSize) return false;
  cCritSecLock hold(MessageLock());
  g_table[n - 1] = record;
  return true;
}

const sUserMessage* GetUserMessage(int32_t n) {
  if (n < 1 || n > kMessageTableSize) return nullptr;
  cCritSecLock hold(MessageLock());
  return g_table[n - 1];
}

void UpdateActiveMessages(int32_t n) {
  cCritSecLock hold(MessageLock());
  if (g_userMessagesActive.Capacity() == 0) return;  // before InitUserMessages nothing is shown
  const void* headBefore = g_userMessagesActive.First();
  const uint32_t serialBefore = headBefore ? Elem(const_cast<void*>(headBefore))->serial : 0;

  // A number the table does not hold is a fault of the caller: say so instead.
  if (n > kMessageTableSize || n < -kMessageTableSize || (n > 0 && g_table[n - 1] == nullptr))
    n = kFirmwareErrorMessage;

  if (n < 0) {
    const int32_t s = -n - 1;
    for (void* p = g_userMessagesActive.First(); p;) {
      void* next = g_userMessagesActive.Next(p);
      if (Elem(p)->slot == s) {
        g_userMessagesActive.Remove(p);
        if (s >= kFirstRunTimeMessage - 1) break;
      }
      p = next;
    }
  } else if (n == 0) {
    for (void* p = g_userMessagesActive.First(); p;) {
      void* next = g_userMessagesActive.Next(p);
      if (Elem(p)->duration & kClearable) g_userMessagesActive.Remove(p);
      p = next;
    }
  } else {
    const sUserMessage& rec = *g_table[n - 1];
    sActiveMessage e{};
    e.type = rec.type;
    e.priority = rec.priority;
    e.duration = rec.duration;
    e.slot = n - 1;
    e.serial = g_nextSerial++;
    CopyShownText(e.text, sizeof e.text, n, rec);
    if (e.type == 3) {
      if (static_cast<uint32_t>(e.priority) > 7) e.priority = 0;
      g_progress[e.priority] = 0;
    }
    void* head = g_userMessagesActive.First();
    if (!head) {
      InsertInOrder(e);
    } else if (SameMessage(*Elem(head), e)) {
      // Shown now: neither redrawn nor retimed; one copy waits behind it to show it once more.
      void* second = g_userMessagesActive.Next(head);
      if (Elem(head)->duration != 0 && !(second && Elem(second)->slot == e.slot)) {
        if (!g_userMessagesActive.InsertAfter(head, &e)) {
          void* last = g_userMessagesActive.Last();
          if (last && last != head) g_userMessagesActive.Remove(last);
          g_userMessagesActive.InsertAfter(head, &e);
        }
      }
    } else {
      bool waiting = false;
      for (void* p = g_userMessagesActive.Next(head); p && !waiting;
           p = g_userMessagesActive.Next(p))
        waiting = SameMessage(*Elem(p), e);
      if (!waiting) InsertInOrder(e);
    }
  }

  const void* headAfter = g_userMessagesActive.First();
  const uint32_t serialAfter = headAfter ? Elem(const_cast<void*>(headAfter))->serial : 0;
  if (headAfter != headBefore || serialAfter != serialBefore) RedisplayMessages();
}

void ShowUserMessage(int32_t n) {
  if (n == 68 && g_CmdSwitches.noUncaledMsg) return;
  if (n > 0) UserMessageNeighbours().ReportShownMessage(n);
  UpdateActiveMessages(n);
}

void RedisplayMessages() {
  cCritSecLock hold(MessageLock());
  void* head = g_userMessagesActive.First();
  if (!head) {
    KillDisplayTimer();
    ShowStatusText(2, nullptr);
    return;
  }
  sActiveMessage shown = *Elem(head);
  const uint32_t time = DisplayTime(shown.duration);
  if (shown.type == 3) {
    // The progress bar: a start cell, then 20 cells of which the first percent / 5 are full.
    if (char* bar = std::strchr(shown.text, '[')) {
      *bar = kBarStart;
      char* cells = bar + 1;
      const size_t room = std::strlen(cells);
      const int n = static_cast<int>(std::min<size_t>(kBarCells, room));
      std::memset(cells, kBarEmpty, static_cast<size_t>(n));
      int32_t percent = g_progress[static_cast<uint32_t>(shown.priority) & 7];
      int full = std::clamp(percent / 5, 0, kBarCells);
      std::memset(cells, kBarFull, static_cast<size_t>(std::min(full, n)));
    }
  }
  ShowStatusText(shown.type, shown.text);
  UserMessageNeighbours().PublishStatusText(shown.text);
  KillDisplayTimer();
  if (time < kNoTimeOut) {
    g_displayTimerId = MessageTimerId(shown.slot);
    ui::SetTimer(GetTimerWindow(), g_displayTimerId, time, nullptr);
  }
}

void ExpireUserMessage(int32_t slot) {
  {
    cCritSecLock hold(MessageLock());
    void* head = g_userMessagesActive.First();
    if (!head || Elem(head)->slot != slot) return;
    g_userMessagesActive.Remove(head);
  }
  RedisplayMessages();
}

int32_t StatusColourOfType(int32_t type) {
  switch (type) {
    case 0:
    case 1: return 38;
    case 2:
    case 3:
    case 4:
    case 6: return 37;
    case 5: return 33;
    default: return 36;
  }
}

void ShowStatusText(int32_t type, const char* text) {
  cUserMessageNeighbours& n = UserMessageNeighbours();
  if (type != 0 && text == nullptr) {
    n.BlankStatusLine();
    return;
  }
  n.WriteStatusLine(StatusColourOfType(type), text ? text : "");
}

uint32_t MessageTimerId(int32_t slot) { return ((static_cast<uint32_t>(slot) & 0xFF) << 8) | 3; }

void DefineUserMessage(int32_t n, int32_t type, int32_t priority, uint32_t duration,
                       const char* text, const char* appended) {
  {
    cCritSecLock hold(MessageLock());
    sRunTimeSlot* s = SlotRecord(n);
    if (!s) return;
    s->record.type = type;
    s->record.priority = priority;
    s->record.duration = duration;
    CopyText(s->text, sizeof s->text, text);
    if (appended) AppendText(s->text, sizeof s->text, appended);
  }
  ShowUserMessage(n);
}

namespace {
// Message n when it is one the substituting forms take (1-269 and present).
const sUserMessage* SubstitutableMessage(int32_t n) {
  if (n < 1 || n > kLastSubstitutableMessage) return nullptr;
  return g_table[n - 1];
}
}  // namespace

int32_t ShowUserMessageWith(int32_t n, const char* substitution, int32_t slot) {
  if (!substitution) substitution = "";
  {
    cCritSecLock hold(MessageLock());
    const sUserMessage* rec = SubstitutableMessage(n);
    if (!rec) return 0;
    if (slot == -1)
      slot = rec->duration == 0xFFFFFFFFu ? kSubstitutedMessageSlot : kSubstitutedTimedMessageSlot;
    sRunTimeSlot* s = SlotRecord(slot);
    if (!s) return 0;
    s->record.type = rec->type;
    s->record.priority = rec->priority;
    s->record.duration = rec->duration;
    const char* source = rec->text ? rec->text : "";
    if (std::strchr(source, '%') &&
        std::strlen(source) + std::strlen(substitution) > kStatusLineChars)
      CopyText(s->text, sizeof s->text, rec->shortText);
    else
      Substitute(s->text, sizeof s->text, source, substitution);
  }
  UserMessageNeighbours().ReportShownMessage(n);
  UpdateActiveMessages(slot);
  return slot;
}

int32_t ChannelDigit(int32_t channelIndex) { return '1' + (channelIndex & 0xFF); }

int32_t ShowSourceMessage(int32_t sourceIndex, int32_t style, int32_t n) {
  {
    cCritSecLock hold(MessageLock());
    const sUserMessage* rec = SubstitutableMessage(n);
    if (!rec) return 0;
    sRunTimeSlot* s = SlotRecord(kSourceMessageSlot);
    s->record.type = rec->type;
    s->record.priority = rec->priority;
    s->record.duration = rec->duration;
    char name[kActiveTextSize];
    if (style == 0 || style == 4) {
      name[0] = static_cast<char>(ChannelDigit(sourceIndex));
      name[1] = '\0';
    } else {
      CopyText(name, sizeof name, GetSourceName(sourceIndex, nullptr, false));
      name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    }
    Substitute(s->text, sizeof s->text, rec->text, name);
  }
  UserMessageNeighbours().ReportShownMessage(n);
  UpdateActiveMessages(kSourceMessageSlot);
  return kSourceMessageSlot;
}

const char* GetEllipsisSuffix(const char* text) {
  size_t dots = 0;
  if (text)
    for (size_t i = std::strlen(text); i > 0 && text[i - 1] == '.'; --i) ++dots;
  switch (dots) {
    case 0: return "...";
    case 1: return "..";
    case 2: return ".";
    default: return "";
  }
}

int32_t ShowProgressMessage(int32_t n, int32_t style) {
  bool remove = false;
  {
    cCritSecLock hold(MessageLock());
    const sUserMessage* rec = SubstitutableMessage(n);
    if (!rec) return 0;
    if (style < 0 || style > 6) {
      // Shown below, outside the lock.
    } else {
      sRunTimeSlot* s = SlotRecord(kProgressMessageSlot);
      s->record.priority = rec->priority;
      s->record.duration = kNoTimeOut;
      CopyText(s->text, sizeof s->text, rec->text);
      if (style == 0 && rec->type != 3) style = 6;
      switch (style) {
        case 0:
          s->record.type = 3;
          s->record.duration = rec->duration;
          AppendText(s->text, sizeof s->text, kProgressBar);
          break;
        case 5:
          s->record.type = 3;
          s->record.duration = kAllowsShortDisplay;
          AppendText(s->text, sizeof s->text, kProgressBar);
          break;
        case 6:
          s->record.type = 2;
          AppendText(s->text, sizeof s->text, GetEllipsisSuffix(s->text));
          break;
        default:  // 1-4: the operation ended
          s->record.type = 2;
          remove = true;
          break;
      }
    }
  }
  if (style < 0 || style > 6) {
    ShowUserMessage(kFirmwareErrorMessage);
    return 0;
  }
  ShowUserMessage(remove ? -kProgressMessageSlot : kProgressMessageSlot);
  return kProgressMessageSlot;
}

int32_t GetDefaultSetupMessage() {
  return UserMessageNeighbours().IsRecallInProgress() ? 174 : 173;
}

int32_t GetProgressPercent(int32_t index) {
  if (index < 0 || index > 7) return 0;
  return g_progress[index];
}

std::vector<int32_t> ActiveUserMessages() {
  std::vector<int32_t> numbers;
  cCritSecLock hold(MessageLock());
  for (void* p = g_userMessagesActive.First(); p; p = g_userMessagesActive.Next(p))
    numbers.push_back(Elem(p)->slot + 1);
  return numbers;
}

std::vector<sActiveMessage> ActiveMessageElements() {
  std::vector<sActiveMessage> list;
  cCritSecLock hold(MessageLock());
  for (void* p = g_userMessagesActive.First(); p; p = g_userMessagesActive.Next(p))
    list.push_back(*Elem(p));
  return list;
}

int32_t ShowFatalError(const char* text, uint32_t style) {
  // The caller blocks below until the box thread ends, so its scope outlives the box.
  auto box = std::make_unique<CMsgUiThread>(text, style, ui::UnattendedMessageBoxes::Current());
  if (!box->Start()) return 0;
  // The box thread ends once the box is answered. The wait gives way to a shutdown, which must
  // not wait for somebody to answer a box.
  while (plat::WaitFor(box->Handle(), 1000) == WAIT_TIMEOUT) {
    if (g_AppExiting.load()) {
      for (const auto& open : ui::OpenMessageBoxes())
        if (open.thread == box->ThreadId()) ui::AnswerMessageBox(open.box, IDABORT);
    }
  }
  box->Join();
  const int32_t answer = box->Answer();
  if (!box->Answered() && !g_AppExiting.load()) {
    // Cancel, Abort or No: the program cannot go on. Close the main window, which runs the
    // ordinary shutdown.
    UserMessageNeighbours().CloseMainWindow();
  }
  return answer;
}
