// A stand-in for the chip at the other end of an Ostrel chip's serial outputs: the address output
// selects a chain by its 5-bit address, the data outputs shift bits into the chain's register of
// its true length (the bit falling out at the far end is what a read-back captures), and every
// transfer is logged ("A5" address 5, "D5" image sent to chain 5, "R5" image read back).
#pragma once
#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "acquisition/serial_out.h"
#include "hardware/chips/ostrel/ostrel_mgr.h"

class cFakeOstrelBus {
 public:
  // The lengths of a chip with the short chains (layout 0, 5-bit VOLT_TEST).
  cFakeOstrelBus() {
    const std::pair<int32_t, int32_t> lengths[] = {
        {1, 54},  {2, 1345}, {4, 23760}, {5, 154}, {6, 21},  {7, 73},   {8, 560},
        {12, 60}, {17, 62},  {18, 5},    {19, 5},  {20, 91}, {21, 288}, {29, 256}};
    for (auto [a, n] : lengths) SetLength(a, n);
  }
  void SetLength(int32_t address, int32_t bits) { regs[address].assign(bits, 0); }

  class cAddrOut : public cHWSerialOut {
   public:
    explicit cAddrOut(cFakeOstrelBus& bus) : bus_(bus) {}
    int32_t Send(const uint8_t* data, int32_t count, int32_t) override {
      int32_t a = 0;
      for (int32_t i = 0; i < count && i < 8; ++i) a |= ((data[i / 8] >> (i % 8)) & 1) << i;
      bus_.current = a;
      bus_.Log("A", a);
      return 1;
    }

   private:
    cFakeOstrelBus& bus_;
  };

  class cDataOut : public cHWSerialOut {
   public:
    explicit cDataOut(cFakeOstrelBus& bus) : bus_(bus) {}
    int32_t Send(const uint8_t* data, int32_t count, int32_t msbFirst) override {
      std::deque<int>& r = bus_.regs[bus_.current];
      for (int32_t n = 0; n < count; ++n) {
        const int32_t i = msbFirst ? count - 1 - n : n;
        r.push_front((data[i / 8] >> (i % 8)) & 1);
        r.pop_back();
      }
      bus_.Log("D", bus_.current);
      return 1;
    }
    int32_t Receive(uint8_t* buffer, int32_t count, int32_t msbFirst) override {
      std::deque<int>& r = bus_.regs[bus_.current];
      for (int32_t n = 0; n < count; ++n) {
        const int32_t i = msbFirst ? count - 1 - n : n;
        int bit = 0;
        if (!r.empty()) {
          bit = r.back();
          r.pop_back();
          r.push_front(0);
        }
        const uint8_t m = static_cast<uint8_t>(1u << (i % 8));
        buffer[i / 8] = static_cast<uint8_t>(bit ? buffer[i / 8] | m : buffer[i / 8] & ~m);
      }
      bus_.Log("R", bus_.current);
      return 1;
    }

   private:
    cFakeOstrelBus& bus_;
  };

  void Log(const char* what, int32_t address) {
    if (logging) log.push_back(what + std::to_string(address));
  }
  // The register of a chain as the chip holds it, bit k = register bit k.
  int Bit(int32_t address, int32_t k) const { return regs[address][k]; }

  std::array<std::deque<int>, 32> regs;
  int32_t current = 0;
  bool logging = true;
  std::vector<std::string> log;
  cAddrOut addr{*this};
  cDataOut data{*this};
  cDataOut second{*this};
};

// A manager whose family parts are the test's: chips 1-3 serve channels 1-3, the rest channel 0;
// clock restarts go into the bus log as "clk".
class cTestOstrelMgr : public cOstrelMgr {
 public:
  explicit cTestOstrelMgr(cFakeOstrelBus* bus = nullptr) : bus_(bus) {}
  int32_t MapChannel(int32_t chip) override { return chip >= 1 && chip <= 3 ? chip : 0; }
  int32_t IsSpare() override { return 0; }
  void RestartAdcClocks() override {
    ++restarts;
    if (bus_) bus_->log.push_back("clk");
  }
  using cOstrelMgr::AddChip;
  int32_t restarts = 0;

 private:
  cFakeOstrelBus* bus_;
};
