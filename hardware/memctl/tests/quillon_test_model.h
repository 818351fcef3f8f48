// A small chip-register model for the tests: a simulator client that answers register reads
// from values the test sets and logs every register request, so that a test can see which
// registers an operation wrote, in which order, even write-only ones.
#pragma once
#include <cstdint>
#include <map>
#include <vector>

#include "hardware/memctl/sim/quillon_sim_client.h"

class cRecordingSimClient : public cQuillonSimClient {
 public:
  struct sRequest {
    bool write;
    uint32_t width;
    uint32_t address;
    uint32_t value;
  };
  bool connected = false;
  std::vector<sRequest> log;
  std::map<uint32_t, uint32_t> values;  // by address: the last write, or what the test set
  std::vector<uint32_t> advances;

  bool IsConnected() override { return connected; }
  bool AdvanceTime(uint32_t ns) override {
    advances.push_back(ns);
    return true;
  }
  uint32_t ReadRegister(uint32_t width, uint32_t address) override {
    const auto it = values.find(address);
    const uint32_t v = it == values.end() ? 0 : it->second;
    log.push_back({false, width, address, v});
    return v;
  }
  void WriteRegister(uint32_t width, uint32_t address, uint32_t value) override {
    log.push_back({true, width, address, value});
    values[address] = value;
  }
  // The values written at an address, in order.
  std::vector<uint32_t> Writes(uint32_t address) const {
    std::vector<uint32_t> w;
    for (const sRequest& r : log)
      if (r.write && r.address == address) w.push_back(r.value);
    return w;
  }
};
