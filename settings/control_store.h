// Controls a group builds at run time: the records, their values, choice lists and texts, kept
// where they never move (deques: the database holds pointers to them), and the group's controls
// in the order they were added.
#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "settings/control.h"

struct sControlStore {
  explicit sControlStore(int32_t group) : group(group) {}

  // A name that lives as long as the store; null for null.
  const char* const* Name(const char* text);
  // A control of the store's group, appended to `list`.
  sControl* Add(int32_t id, int32_t kind, uint32_t flags, const char* name, sControlValue* value,
                ControlNotifyFn notify, ControlApplyFn apply = nullptr);

  // A multiple-choice control whose choices are `choices` with values 0, 1, ... over the given
  // cells.
  sControl* AddChoices(int32_t id, const char* name, const std::vector<std::string>& choices,
                       int32_t* current, const int32_t* defaults, int32_t* shadow,
                       ControlNotifyFn notify);

  int32_t group;
  std::deque<sControl> controls;
  std::deque<sControlValue> values;
  std::deque<std::vector<sOneOfNEntry>> entries;
  std::deque<std::string> texts;
  std::deque<const char*> names;
  std::deque<std::vector<sControl*>> links;
  std::vector<sControl*> list;
};
