// The think walk against a plain one: thinks that set any entity's think and
// next think (to the past, to now, to later in the frame or beyond, to -0 or NaN),
// spawn and remove, over many frames; the host must run the same thinks at the
// same times and warn the same way as a walk that looks at every entity after
// every think.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "sim_fixture.h"

namespace {

using sim_test::Room;

constexpr double kTick = 0.05;
constexpr int kFirstThinkers = 8;
constexpr int kLevelSlots = 3;  // the room's world and its two spawn points
constexpr size_t kMostLive = 40;

// A number drawn from the run's seed, the think's place among all thinks run and
// the question: both walks ask the same questions in the same order while they agree.
uint32_t draw(uint32_t seed, int run, int question) {
    uint32_t h = seed * 0x9E3779B1u ^ static_cast<uint32_t>(run) * 0x85EBCA77u ^
                 static_cast<uint32_t>(question) * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    return h ^ (h >> 15);
}

float next_value(uint32_t pick, float now) {
    switch (pick % 10) {
        case 0:
            return -1.0f;
        case 1:
            return now - 0.013f;  // in the past
        case 2:
            return now;
        case 3:
            return now + 0.004f;
        case 4:
            return now + 0.02f;
        case 5:
            return now + 0.06f;  // the next frame or the one after
        case 6:
            return now + 0.3f;
        case 7:
            return std::numeric_limits<float>::quiet_NaN();
        case 8:
            return -0.0f;
        default:
            return 0.0f;
    }
}

// What one think does, as edits both sides apply.
struct Edit {
    enum Kind { kSetNext, kSetThink, kClearThink, kSpawn, kRemove } kind;
    uint32_t target;  // taken modulo the live slots
    float next;
};

std::vector<Edit> edits_of(uint32_t seed, int run, float now) {
    std::vector<Edit> edits;
    const int count = 2 + static_cast<int>(draw(seed, run, 0) % 3);
    for (int k = 0; k < count; ++k) {
        const uint32_t kind = draw(seed, run, 3 * k + 1) % 16;
        const uint32_t target = draw(seed, run, 3 * k + 2);
        const float next = next_value(draw(seed, run, 3 * k + 3), now);
        if (kind < 9)
            edits.push_back({Edit::kSetNext, target, next});
        else if (kind < 12)
            edits.push_back({Edit::kSetThink, target, next});
        else if (kind < 13)
            edits.push_back({Edit::kClearThink, target, next});
        else if (kind < 15)
            edits.push_back({Edit::kSpawn, target, next});
        else
            edits.push_back({Edit::kRemove, target, next});
    }
    return edits;
}

// The plain walk, over a model of the store: slots reused lowest first once the
// frame that removed them ends.
struct Plain {
    enum State { kFree, kLive, kRemoved };
    struct Slot {
        State state = kLive;
        bool think = false;
        float next = -1.0f, seen = -1.0f;
        bool level = false;  // still the level's entity that was loaded there
    };
    std::vector<Slot> slots;
    float time = 0;
    long frame = 0;
    int runs = 0;
    uint32_t seed;
    std::vector<std::pair<int, float>> ran;
    std::vector<std::string> warnings;
    std::set<std::string> warned;

    explicit Plain(uint32_t s) : seed(s) {
        slots.resize(kLevelSlots);
        slots[1].level = slots[2].level = true;
    }
    std::string name(int i) const {
        if (i == 0) return "the world";
        return std::string(slots[static_cast<size_t>(i)].level ? "info_player_deathmatch"
                                                               : "entity") +
               "#" + std::to_string(i);
    }
    void note(int i) {
        Slot& s = slots[static_cast<size_t>(i)];
        s.seen = s.next;
        if (s.think && s.next >= 0.0f && s.next < time) {
            const std::string w = "a think of " + name(i) + " was scheduled in the past (for " +
                                  arena::format_number(s.next) + " at time " +
                                  arena::format_number(time) + ")";
            if (warned.insert(w).second) warnings.push_back(w);
        }
    }
    int spawn(float next) {
        size_t i = 0;
        while (i < slots.size() && slots[i].state != kFree) ++i;
        if (i == slots.size()) slots.emplace_back();
        slots[i] = Slot{};
        slots[i].think = true;
        slots[i].next = next;
        return static_cast<int>(i);
    }
    std::vector<int> live() const {
        std::vector<int> out;
        for (size_t i = 0; i < slots.size(); ++i)
            if (slots[i].state == kLive) out.push_back(static_cast<int>(i));
        return out;
    }
    void think(int i) {
        ran.push_back({i, time});
        const int run = runs++;
        for (const Edit& e : edits_of(seed, run, time)) {
            const std::vector<int> alive = live();
            Slot& t = slots[static_cast<size_t>(alive[e.target % alive.size()])];
            switch (e.kind) {
                case Edit::kSetNext:
                    t.next = e.next;
                    break;
                case Edit::kSetThink:
                    t.think = true;
                    t.next = e.next;
                    break;
                case Edit::kClearThink:
                    t.think = false;
                    break;
                case Edit::kSpawn:
                    if (alive.size() < kMostLive) spawn(e.next);
                    break;
                case Edit::kRemove:
                    if (&t != &slots[0]) t.state = kRemoved;
                    break;
            }
        }
    }
    void step() {
        ++frame;
        const float end = static_cast<float>(static_cast<double>(frame) * kTick);
        for (;;) {
            int due = -1;
            float due_at = 0;
            for (int i : live()) {
                Slot& s = slots[static_cast<size_t>(i)];
                if (s.next != s.seen) note(i);
                if (s.next < 0.0f || s.next > end || !s.think) continue;
                if (due < 0 || s.next < due_at) {
                    due = i;
                    due_at = s.next;
                }
            }
            if (due < 0) break;
            time = std::max(time, due_at);
            Slot& s = slots[static_cast<size_t>(due)];
            s.next = s.seen = -1.0f;
            think(due);
        }
        time = end;
        for (Slot& s : slots)
            if (s.state == kRemoved) s = Slot{kFree};
    }
};

// The host's side: the same edits through the contract.
arena::Simulation* g_sim = nullptr;
uint32_t g_seed = 0;
int g_runs = 0;
std::vector<std::pair<int, float>> g_ran;

void random_think(HostTable* host, Entity* self);

Entity* spawn_thinker(HostTable* host, float next) {
    Entity* e = host->host_SpawnEntity();
    e->think = random_think;
    e->next_think = next;
    return e;
}

void random_think(HostTable* host, Entity* self) {
    arena::EntityStore& store = g_sim->store();
    g_ran.push_back({store.find(self)->index, host->time});
    const int run = g_runs++;
    for (const Edit& e : edits_of(g_seed, run, host->time)) {
        std::vector<Entity*> alive;
        for (int i = 0; i < store.size(); ++i)
            if (store.live(i)) alive.push_back(&store.at(i)->e);
        Entity* t = alive[e.target % alive.size()];
        switch (e.kind) {
            case Edit::kSetNext:
                t->next_think = e.next;
                break;
            case Edit::kSetThink:
                t->think = random_think;
                t->next_think = e.next;
                break;
            case Edit::kClearThink:
                t->think = nullptr;
                break;
            case Edit::kSpawn:
                if (alive.size() < kMostLive) spawn_thinker(host, e.next);
                break;
            case Edit::kRemove:
                host->host_RemoveEntity(t);
                break;
        }
    }
}

TEST(ThinkWalk, RunsAndWarnsAsAWalkOverEveryEntityAfterEveryThink) {
    size_t thinks = 0, warnings = 0;
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Room room;
        g_sim = &room.sim;
        g_seed = seed;
        g_runs = 0;
        g_ran.clear();
        Plain plain(seed);
        ASSERT_EQ(room.sim.store().size(), kLevelSlots);
        for (int i = 0; i < kFirstThinkers; ++i) {
            const float next = next_value(draw(seed, -1, i), 0.0f);
            spawn_thinker(room.host(), next);
            plain.spawn(next);
        }
        for (int f = 0; f < 30; ++f) {
            room.sim.step();
            plain.step();
            ASSERT_EQ(g_ran, plain.ran) << "frame " << f;
        }
        std::vector<std::string> warned;
        for (const std::string& w : room.log.warnings())
            if (w.find("scheduled in the past") != std::string::npos) warned.push_back(w);
        EXPECT_EQ(warned, plain.warnings);
        thinks += plain.ran.size();
        warnings += warned.size();
    }
    // The program must keep thinks going and set some in the past.
    EXPECT_GT(thinks, 40u * 30u);
    EXPECT_GT(warnings, 40u);
    std::printf("%zu thinks, %zu warnings\n", thinks, warnings);
}

}  // namespace
