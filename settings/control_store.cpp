/*
 * Builds control records whose pointers stay good as more are added, because texts, name cells,
 * values and entry lists are appended to deques, which don't move their elements. A copied store's
 * records would still point into the original.
 */
#include "settings/control_store.h"

const char* const* sControlStore::Name(const char* text) {
  if (!text) return nullptr;
  // One deque owns the characters, the other the pointer cell whose address is returned.
  return &names.emplace_back(texts.emplace_back(text).c_str());
}

sControl* sControlStore::Add(int32_t id, int32_t kind, uint32_t flags, const char* name,
                             sControlValue* value, ControlNotifyFn notify, ControlApplyFn apply) {
  sControl c{};
  c.kind = kind;
  c.flags = flags;
  c.group = group;
  c.id = id;
  c.name = Name(name);
  c.value = value;
  c.notify = notify;
  c.apply = apply;
  sControl* made = &controls.emplace_back(c);
  list.push_back(made);
  return made;
}

sControl* sControlStore::AddChoices(int32_t id, const char* name,
                                    const std::vector<std::string>& choices, int32_t* current,
                                    const int32_t* defaults, int32_t* shadow,
                                    ControlNotifyFn notify) {
  auto& e = entries.emplace_back();
  int32_t value = 0;
  for (const std::string& c : choices) e.push_back({value++, 0, 0, Name(c.c_str()), nullptr});
  // The entry pointer is taken after the loop because a growing vector can move its entries.
  sOneOfNValue v{static_cast<int32_t>(e.size()), 0, 0, current, defaults, e.data(), nullptr,
                 nullptr, shadow};
  return Add(id, kControlOneOfN, 0, name, &values.emplace_back(v), notify);
}
