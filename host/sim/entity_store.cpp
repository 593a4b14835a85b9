/*
 * Hands out entity slots and keeps the lists that the walks run on in step with them. A spawn
 * takes the lowest free slot or grows the store, a removal only marks its slot, and end_frame()
 * wipes the marked slots and makes them free again. Each change of state goes through set_state(),
 * which updates the record, its copy in states_, the live list with its holds, and the links
 * between slots together.
 */
#include "sim/entity_store.h"

#include <algorithm>
#include <cmath>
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

// The first spawn in an empty store gets slot 0, which remove() refuses to take away.
EntityStore::EntityStore() {
    HostEntity& w = spawn(EntityKind::kWorld, 0.0f);
    set_classname(w, "worldspawn");
    w.e.solid = 4;
    w.e.takes_damage = 0.0f;
}

void EntityStore::set_state(HostEntity& he, SlotState state) {
    SlotState& was = states_[static_cast<size_t>(he.index)];
    if (was != state && (was == SlotState::kLive || state == SlotState::kLive)) {
        // Spawns take the lowest free slot and removals come anywhere: both are rare
        // beside the walks, and the list is short. A new live slot is looked at.
        const auto at = std::lower_bound(live_.begin(), live_.end(), he.index);
        // watch_ runs parallel to live_, so one position serves both. It is worked out before
        // live_ changes, which would invalidate `at`.
        const auto w = watch_.begin() + (at - live_.begin());
        ++live_changes_;
        if (state == SlotState::kLive) {
            live_.insert(at, he.index);
            watch_.insert(w, Watch{&he, kNotHeld});
        } else {
            live_.erase(at);
            watch_.erase(w);
        }
    }
    // Going from live to removed leaves the links alone, because a removed slot is still walked
    // until the frame ends.
    const bool freed_or_taken = (was == SlotState::kFree) != (state == SlotState::kFree);
    he.state = state;
    was = state;
    if (freed_or_taken) restep(static_cast<size_t>(he.index));
}

// With slots 0 and 3 taken, taking 2 points 1 and 0 at 2; freeing it points them at 3 again, read
// from its own link. Free slots keep correct links too, which is what makes that read work.
void EntityStore::restep(size_t index) {
    const Step to =
        states_[index] != SlotState::kFree ? Step{&slots_[index]->e, index} : steps_[index];
    for (size_t i = index; i-- > 0;) {
        steps_[i] = to;
        if (states_[i] != SlotState::kFree) break;
    }
}

void EntityStore::reset(HostEntity& he, int index) {
    // This wipes the record's state but not states_, which set_state() compares against; the index
    // must be back before that call.
    std::memset(static_cast<void*>(&he), 0, sizeof he);
    he.index = index;
    set_state(he, SlotState::kFree);
    he.player = -1;
    seen_next_think_[static_cast<size_t>(index)] = -1.0f;
    he.e.next_think = -1.0f;
    he.e.classname = kEmptyText;
}

HostEntity& EntityStore::spawn(EntityKind kind, float time) {
    HostEntity* he = nullptr;
    while (first_free_ < slots_.size() && states_[first_free_] != SlotState::kFree) ++first_free_;
    if (first_free_ < slots_.size()) {
        he = slots_[first_free_];
    } else {
        // Slots 0 to 63 fill the first block and slot 64 opens the second. Only the vectors of
        // pointers grow, so records stay where they are.
        if (slots_.size() % kBlock == 0) blocks_.push_back(std::make_unique<HostEntity[]>(kBlock));
        slots_.push_back(&blocks_.back()[slots_.size() % kBlock]);
        info_.push_back(std::make_unique<EntityInfo>());
        states_.push_back(SlotState::kFree);
        steps_.push_back(Step{nullptr, 0});  // nothing is above it yet
        seen_next_think_.push_back(-1.0f);
        he = slots_.back();
        reset(*he, static_cast<int>(slots_.size()) - 1);
    }
    ++first_free_;
    *info_[static_cast<size_t>(he->index)] = EntityInfo{};
    set_state(*he, SlotState::kLive);
    he->kind = kind;
    he->spawn_time = time;
    return *he;
}

void EntityStore::reach_thinks(float end_time) {
    // A hold with the sign bit is a negative next_think, which no frame reaches; the
    // others were held beyond an earlier frame's end.
    if (end_time > 0.0f && std::isfinite(end_time)) {
        // Positive floats order as their bits do, and the holds of negative ones and
        // kNotHeld are above every positive float's bits.
        uint32_t end_bits;
        std::memcpy(&end_bits, &end_time, sizeof end_bits);
        for (Watch& w : watch_)
            if (w.held <= end_bits) w.held = kNotHeld;
        return;
    }
    for (Watch& w : watch_) {
        if (w.held >= kSignBit) continue;
        float next;
        const auto bits = static_cast<uint32_t>(w.held);
        std::memcpy(&next, &bits, sizeof next);
        // Negated so that an end_time that is not a number lets go of the hold as well.
        if (!(next > end_time)) w.held = kNotHeld;
    }
}

void EntityStore::remove(HostEntity& he) {
    // A second removal in the same frame stops here, so no index enters removed_ twice.
    if (he.state != SlotState::kLive || he.index == 0) return;
    set_state(he, SlotState::kRemoved);
    removed_.push_back(he.index);
}

int EntityStore::end_frame() {
    for (const int32_t index : removed_) {
        const auto i = static_cast<size_t>(index);
        *info_[i] = EntityInfo{};
        // The record's text pointers led into the strings just cleared; the reset drops them at
        // once.
        reset(*slots_[i], index);
        // Keeps the rule that no free slot lies below first_free_, which spawn() relies on to find
        // the lowest.
        first_free_ = std::min(first_free_, i);
    }
    const int freed = static_cast<int>(removed_.size());
    removed_.clear();
    return freed;
}

Entity* EntityStore::first() const {
    // Also primes the shortcut in next(), so the first step need not look up the index.
    walked_to_ = &slots_[0]->e;
    walked_index_ = 0;
    return walked_to_;
}

void EntityStore::set_classname(HostEntity& he, const std::string& text) {
    EntityInfo& i = info(he);
    i.classname = text;
    // The record borrows the string's buffer, so the pointer has to be taken again after each
    // assignment.
    he.e.classname = i.classname.c_str();
}

void EntityStore::set_netname(HostEntity& he, const std::string& text) {
    EntityInfo& i = info(he);
    i.netname = text;
    he.e.netname = i.netname.c_str();
}

}  // namespace arena
