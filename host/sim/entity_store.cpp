#include "sim/entity_store.h"

#include <cstring>

namespace arena {

namespace {
const char kEmptyText[] = "";
}

const std::string* EntityInfo::key(const std::string& name) const {
    for (const auto& [k, v] : keys)
        if (k == name) return &v;
    return nullptr;
}

EntityStore::EntityStore() {
    HostEntity& w = spawn(EntityKind::kWorld, 0.0f);
    set_classname(w, "worldspawn");
    w.e.solid = 4;
    w.e.takes_damage = 0.0f;
}

void EntityStore::reset(HostEntity& he, int index) {
    std::memset(static_cast<void*>(&he), 0, sizeof he);
    he.index = index;
    he.state = SlotState::kFree;
    he.player = -1;
    he.seen_next_think = -1.0f;
    he.e.next_think = -1.0f;
    he.e.classname = kEmptyText;
}

HostEntity& EntityStore::spawn(EntityKind kind, float time) {
    HostEntity* he = nullptr;
    for (auto& slot : slots_)
        if (slot->state == SlotState::kFree) {
            he = slot.get();
            break;
        }
    if (he == nullptr) {
        slots_.push_back(std::make_unique<HostEntity>());
        info_.push_back(std::make_unique<EntityInfo>());
        he = slots_.back().get();
        reset(*he, static_cast<int>(slots_.size()) - 1);
    }
    *info_[static_cast<size_t>(he->index)] = EntityInfo{};
    he->state = SlotState::kLive;
    he->kind = kind;
    he->spawn_time = time;
    return *he;
}

void EntityStore::remove(HostEntity& he) {
    if (he.state == SlotState::kLive && he.index != 0) he.state = SlotState::kRemoved;
}

int EntityStore::end_frame() {
    int freed = 0;
    for (auto& slot : slots_)
        if (slot->state == SlotState::kRemoved) {
            *info_[static_cast<size_t>(slot->index)] = EntityInfo{};
            reset(*slot, slot->index);
            ++freed;
        }
    return freed;
}

Entity* EntityStore::first() const { return &slots_[0]->e; }

Entity* EntityStore::next(const Entity* e) const {
    const HostEntity* he = find(e);
    if (he == nullptr) return nullptr;
    for (size_t i = static_cast<size_t>(he->index) + 1; i < slots_.size(); ++i)
        if (slots_[i]->state != SlotState::kFree) return &slots_[i]->e;
    return nullptr;
}

HostEntity* EntityStore::find(const Entity* e) const {
    if (e == nullptr) return nullptr;
    // The record is the first member, so the host record starts at the same address;
    // the index is trusted only once the slot confirms it.
    const auto* he = reinterpret_cast<const HostEntity*>(e);
    HostEntity* slot = at(he->index);
    return slot == he ? slot : nullptr;
}

HostEntity* EntityStore::at(int index) const {
    if (index < 0 || index >= size()) return nullptr;
    return slots_[static_cast<size_t>(index)].get();
}

void EntityStore::set_classname(HostEntity& he, const std::string& text) {
    EntityInfo& i = info(he);
    i.classname = text;
    he.e.classname = i.classname.c_str();
}

void EntityStore::set_netname(HostEntity& he, const std::string& text) {
    EntityInfo& i = info(he);
    i.netname = text;
    he.e.netname = i.netname.c_str();
}

}  // namespace arena
