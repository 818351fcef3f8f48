// A drop-down list of recently used texts for a text record: the history lives in the registry
// under its owner's key (HKEY_LOCAL_MACHINE, values "0", "1", ... most recent first); choosing an
// entry writes it to the record the item id names.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "gui/scope_ctrl.h"

class CScopeTextCombo : public CScopeCtrl {
 public:
  CScopeTextCombo(int32_t capacity, std::string registryKey);

  // Reads the history from the registry and shows it.
  void LoadHistory();
  // The text becomes the most recent entry (an equal older entry leaves the list, the oldest
  // falls off at the capacity); the history is stored and shown.
  void AddText(const std::string& text);
  const std::vector<std::string>& Texts() const { return texts_; }
  int32_t Capacity() const { return capacity_; }

  void UpdateFromRecord() override;
  void OnCommand(CDlgInterface* dialog, int32_t item, uint16_t code) override;

 protected:
  bool BindsByItemId() const override { return true; }
  void OnAttached() override { LoadHistory(); }

 private:
  void StoreHistory() const;

  int32_t capacity_;
  std::string key_;
  std::vector<std::string> texts_;
};
