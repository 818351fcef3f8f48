/*
 * Tests the device seam from the caller's side: registering and opening names, control requests,
 * handle lifetime and event values. Requests travel from dev::Control through the handle to
 * fake::Scope, whose counters and queue show what reached the driver. Most tests run in a fixture
 * that registers the fake under kScope and removes it afterwards, so the tests without the fixture
 * can rely on an empty registry. Errors are read through GetLastError right after the call they
 * belong to, before another call can replace them.
 */
#include "platform/device/device.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/device/tests/fake_scope.h"
#include "platform/os/sync.h"

namespace {

using plat::GetLastError;
using plat::SetLastError;
namespace dev = plat::device;

constexpr const char* kScope = "\\\\.\\Scope0";

class DeviceTest : public ::testing::Test {
 protected:
  // A fatal failure here makes the framework skip the test body, so no test runs against a name it
  // could not register.
  void SetUp() override { ASSERT_TRUE(dev::Register(kScope, scope)); }
  void TearDown() override { dev::Unregister(kScope); }

  std::shared_ptr<fake::Scope> scope = std::make_shared<fake::Scope>();
};

// Uses no fixture on purpose: even the name that DeviceTest registers must be unknown here.
// Setting the error to 0 first shows that Open itself reported it.
TEST(DeviceRegistry, UnregisteredNamesFailWithFileNotFound) {
  for (const char* name : {"\\\\.\\Scope0", "\\\\.\\Monolite0", "", "Scope0"}) {
    SetLastError(0);
    EXPECT_EQ(dev::Open(name), nullptr) << name;
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND) << name;
  }
}

// Only case is ignored. A longer name, a shorter one, one without the prefix and one with the
// digit 0 in place of the letter o all miss.
TEST_F(DeviceTest, NamesMatchWithoutRegardToCase) {
  struct Case {
    const char* name;
    bool opens;
  };
  const Case cases[] = {
      {"\\\\.\\Scope0", true},  {"\\\\.\\SCOPE0", true},   {"\\\\.\\scope0", true},
      {"\\\\.\\Scope00", false}, {"\\\\.\\Scope", false},  {"Scope0", false},
      {"\\\\.\\Scope1", false},  {"\\\\.\\Sc0pe0", false},
  };
  for (const Case& c : cases) {
    SetLastError(0);
    dev::FileHandle f = dev::Open(c.name);
    EXPECT_EQ(f != nullptr, c.opens) << c.name;
    if (!c.opens) {
      EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND) << c.name;
    } else if (f) {
      // The handle keeps the spelling it was opened with, not the registered one.
      EXPECT_EQ(f->Name(), c.name);
    }
  }
}

TEST_F(DeviceTest, RegistryRefusesDuplicatesAndForgetsUnregisteredNames) {
  SetLastError(0);
  // Differs from the registered name only in case, so it counts as a duplicate.
  EXPECT_FALSE(dev::Register("\\\\.\\SCOPE0", std::make_shared<fake::Scope>()));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_FALSE(dev::Register("", std::make_shared<fake::Scope>()));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
  EXPECT_FALSE(dev::Register("\\\\.\\Other0", nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

  // Opened before the name is removed, to show below that unregistering affects new opens and not
  // existing handles.
  dev::FileHandle open = dev::Open(kScope);
  ASSERT_NE(open, nullptr);
  ASSERT_TRUE(dev::Unregister("\\\\.\\scope0"));
  EXPECT_EQ(dev::Open(kScope), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(dev::Unregister(kScope));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

  // A handle opened before keeps reaching its device.
  uint32_t ticks = 0;
  DWORD n = 0;
  EXPECT_TRUE(dev::Control(open, fake::kReadTicks, nullptr, 0, &ticks, 4, &n));
  EXPECT_EQ(ticks, fake::Scope::kTicks);

  // The name can be taken again.
  EXPECT_TRUE(dev::Register(kScope, scope));
}

// Runs each request against a prefilled buffer and checks result, error, count and every output
// byte, so a stray write shows up as well as a missing one.
TEST_F(DeviceTest, ControlRequestsDeliverWhatTheDriverReturns) {
  struct Case {
    const char* what;
    DWORD code;
    std::vector<uint8_t> in;
    DWORD outSize;
    BOOL ok;
    DWORD error;  // when !ok
    DWORD returned;
    std::vector<uint8_t> out;  // the caller's buffer afterwards (0xEE = untouched)
  };
  // The byte lists are little-endian: kTicks 0x1234 arrives as 34 12 00 00, and kFlags 0x0165 as
  // 65 01 with the next two bytes left at EE. Among failures, only ERROR_MORE_DATA delivers
  // output. kPartial also fills the driver's buffer and reports a count, yet the caller must see 0
  // bytes and no change.
  const Case cases[] = {
      {"tick counter", fake::kReadTicks, {}, 4, TRUE, 0, 4, {0x34, 0x12, 0, 0}},
      {"flag word into a bigger buffer: 2 bytes returned, the rest untouched",
       fake::kGetBoardFlags, {}, 4, TRUE, 0, 2, {0x65, 0x01, 0xEE, 0xEE}},
      {"tick counter into 3 bytes: the driver gives what fits and the caller must notice",
       fake::kReadTicks, {}, 3, TRUE, 0, 3, {0x34, 0x12, 0}},
      {"the driver's error, output untouched", fake::kGetBlock, {7, 0, 0, 0}, 12, FALSE,
       ERROR_INVALID_PARAMETER, 0, std::vector<uint8_t>(12, 0xEE)},
      {"a failure after the driver wrote its output delivers nothing", fake::kPartial, {}, 4,
       FALSE, ERROR_INVALID_PARAMETER, 0, {0xEE, 0xEE, 0xEE, 0xEE}},
      {"input too short", fake::kGetBlock, {0, 0}, 12, FALSE, ERROR_INVALID_PARAMETER, 0,
       std::vector<uint8_t>(12, 0xEE)},
      {"unknown code", 0x222FFC, {}, 4, FALSE, ERROR_INVALID_FUNCTION, 0, {0xEE, 0xEE, 0xEE, 0xEE}},
      {"more data: the part returned is delivered with the failure", fake::kMoreData, {}, 4, FALSE,
       ERROR_MORE_DATA, 2, {0xAB, 0xCD, 0xEE, 0xEE}},
      {"a driver claiming more than the output holds is held to the output size",
       fake::kOverclaim, {}, 3, TRUE, 0, 3, {0x5A, 0x5A, 0x5A}},
      {"no output at all", fake::kReadTicks, {}, 0, FALSE, ERROR_INSUFFICIENT_BUFFER, 0, {}},
      {"echo", fake::kEcho, {1, 2, 3}, 3, TRUE, 0, 3, {3, 2, 1}},
  };
  dev::FileHandle f = dev::Open(kScope);
  ASSERT_NE(f, nullptr);
  for (const Case& c : cases) {
    std::vector<uint8_t> out(c.outSize, 0xEE);
    // A value no case expects, so the count must have been written by the call, also when it
    // fails.
    DWORD n = 0xDEAD;
    SetLastError(0x7777);
    // Empty vectors are passed as null with length 0, since data() of an empty vector need not be
    // null.
    const BOOL ok = dev::Control(f, c.code, c.in.empty() ? nullptr : c.in.data(),
                                 static_cast<DWORD>(c.in.size()),
                                 out.empty() ? nullptr : out.data(), c.outSize, &n);
    EXPECT_EQ(ok, c.ok) << c.what;
    if (!c.ok) {
      EXPECT_EQ(GetLastError(), c.error) << c.what;
    }
    EXPECT_EQ(n, c.returned) << c.what;
    EXPECT_EQ(out, c.out) << c.what;
  }
}

// The fake reverses by writing out[i] while still reading `in`. If the driver saw one shared
// buffer, 1 2 3 4 5 would become 5 4 3 4 5, because the first bytes are overwritten before they
// are read. The expected 5 4 3 2 1 needs input and output kept apart during the request.
TEST_F(DeviceTest, InputAndOutputMayBeOneBuffer) {
  dev::FileHandle f = dev::Open(kScope);
  ASSERT_NE(f, nullptr);
  std::array<uint8_t, 5> buf{1, 2, 3, 4, 5};
  DWORD n = 0;
  ASSERT_TRUE(dev::Control(f, fake::kEcho, buf.data(), 5, buf.data(), 5, &n));
  EXPECT_EQ(n, 5u);
  EXPECT_EQ(buf, (std::array<uint8_t, 5>{5, 4, 3, 2, 1}));
}

TEST_F(DeviceTest, BadHandlesAndBuffersAreRefused) {
  uint32_t word = 0;
  DWORD n = 0xDEAD;
  // Even without a handle the count is reset to 0, so a caller that looks only at the count sees
  // no data.
  EXPECT_FALSE(dev::Control(nullptr, fake::kReadTicks, nullptr, 0, &word, 4, &n));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(n, 0u);

  dev::FileHandle f = dev::Open(kScope);
  ASSERT_NE(f, nullptr);
  // A null buffer is accepted only with length 0; here the input claims 4 bytes, and the next
  // request does the same for the output.
  EXPECT_FALSE(dev::Control(f, fake::kGetBlock, nullptr, 4, &word, 4, &n));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(dev::Control(f, fake::kReadTicks, nullptr, 0, nullptr, 4, &n));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // The count is optional.
  EXPECT_TRUE(dev::Control(f, fake::kReadTicks, nullptr, 0, &word, 4, nullptr));
}

TEST_F(DeviceTest, CloseEndsTheHandleOnceAndTellsTheDevice) {
  dev::FileHandle f = dev::Open(kScope);
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(f->IsOpen());
  EXPECT_EQ(scope->opens, 1);
  EXPECT_TRUE(dev::Close(f));
  EXPECT_FALSE(f->IsOpen());
  EXPECT_EQ(scope->closes, 1);

  uint32_t word = 0;
  DWORD n = 0xDEAD;
  EXPECT_FALSE(dev::Control(f, fake::kReadTicks, nullptr, 0, &word, 4, &n));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(n, 0u);
  // A second close fails and does not reach the device again. Dropping the reference below must
  // not close it again either, so the count stays at 1.
  EXPECT_FALSE(dev::Close(f));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(dev::Close(nullptr));
  f.reset();
  EXPECT_EQ(scope->closes, 1);

  // Letting go of the last reference closes an open handle.
  dev::Open(kScope).reset();
  EXPECT_EQ(scope->opens, 2);
  EXPECT_EQ(scope->closes, 2);

  // Handles are independent: closing one leaves the other open.
  dev::FileHandle a = dev::Open(kScope), b = dev::Open(kScope);
  ASSERT_TRUE(a && b);
  EXPECT_NE(a->Id(), b->Id());
  // The request on `b` afterwards proves that the close ended this handle alone, though both lead
  // to the same device.
  EXPECT_TRUE(dev::Close(a));
  EXPECT_TRUE(dev::Control(b, fake::kReadTicks, nullptr, 0, &word, 4, &n));
}

TEST_F(DeviceTest, ARefusedOpenReportsTheDevicesErrorAndNeverCloses) {
  scope->refuseOpen = ERROR_NOT_ENOUGH_MEMORY;
  SetLastError(0);
  EXPECT_EQ(dev::Open(kScope), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
  // The fake counts the attempt before it refuses. No handle came into being, so there is nothing
  // to close.
  EXPECT_EQ(scope->opens, 1);
  EXPECT_EQ(scope->closes, 0);
}

// An event keeps one nonzero value for life, null maps to 0, and looking a value up gives the same
// event object back.
TEST(EventHandles, ValuesStandForLivingEvents) {
  auto a = plat::Event::Create(false, false);
  auto b = plat::Event::Create(true, false);
  const uint32_t va = dev::EventHandleValue(a);
  const uint32_t vb = dev::EventHandleValue(b);
  EXPECT_NE(va, 0u);
  EXPECT_NE(vb, 0u);
  EXPECT_NE(va, vb);
  EXPECT_EQ(dev::EventHandleValue(a), va);
  EXPECT_EQ(dev::EventHandleValue(nullptr), 0u);
  EXPECT_EQ(dev::ReferenceEvent(va), a);
  EXPECT_EQ(dev::ReferenceEvent(vb), b);

  for (uint32_t bad : {0u, va + 1, vb + 4, 0xFFFFFFFFu}) {
    // Neighbouring values are only guesses at unused ones. va + 1 or vb + 4 could happen to be the
    // other event's value, and such a case is skipped.
    if (bad == va || bad == vb) continue;
    SetLastError(0);
    EXPECT_EQ(dev::ReferenceEvent(bad), nullptr) << bad;
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE) << bad;
  }

  // A driver's reference keeps the event alive; once nobody holds it, its value is dead.
  auto held = dev::ReferenceEvent(va);
  // `held` is now the only owner, so the value still resolves. After held.reset() the event is
  // gone and the lookup must fail.
  a.reset();
  EXPECT_EQ(dev::ReferenceEvent(va), held);
  held.reset();
  EXPECT_EQ(dev::ReferenceEvent(va), nullptr);
  // A new event must not take over the dead value, or a stale copy of it would silently reach the
  // wrong event.
  EXPECT_NE(dev::EventHandleValue(plat::Event::Create(false, false)), va);
}

TEST_F(DeviceTest, EventsHandedToTheDeviceAreSetFromItsSide) {
  dev::FileHandle f = dev::Open(kScope);
  ASSERT_NE(f, nullptr);
  auto timerEvent = plat::Event::Create(false, false);
  auto keyEvent = plat::Event::Create(false, false);
  // The order matters: the fake takes the first word as the timer event and the second as the key
  // event.
  const uint32_t handles[2] = {dev::EventHandleValue(timerEvent), dev::EventHandleValue(keyEvent)};
  DWORD n = 0xDEAD;
  ASSERT_TRUE(dev::Control(f, fake::kSetEvents, handles, 8, nullptr, 0, &n));
  EXPECT_EQ(n, 0u);

  std::thread board([&] {
    scope->RaiseKey(0x1001);
    scope->RaiseKey(0x1002);
  });
  // One wait is enough for two words, since the event only says that the queue has something. The
  // join then ensures that both words are queued before the drain starts.
  ASSERT_EQ(plat::WaitFor(keyEvent, 30000), WAIT_OBJECT_0);
  board.join();

  // The instrument drains the queue until a read fails.
  std::vector<uint32_t> words;
  uint32_t word = 0;
  while (dev::Control(f, fake::kPopKey, nullptr, 0, &word, 4, &n) && n == 4) words.push_back(word);
  // The error comes from the read that found the queue empty, which is how the loop ends.
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(words, (std::vector<uint32_t>{0x1001, 0x1002}));
  // RaiseKey sets the key event only; a set timer event would mean the two handles were swapped.
  EXPECT_FALSE(timerEvent->IsSet());

  // A handle value that names no event is refused by the driver.
  const uint32_t stale[2] = {handles[0], 0x7FFFFFF0u};
  // The first value is still good, so the refusal is due to the second alone. The fake looks up
  // both before it stores either.
  EXPECT_FALSE(dev::Control(f, fake::kSetEvents, stale, 8, nullptr, 0, &n));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

}  // namespace
