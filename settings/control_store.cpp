#include "settings/control_store.h"

const char* const* sControlStore::Name(const char* text) {
  if (!text) return nullptr;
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
