// The entity grid follows every box the simulation hands out, also when a slot
// comes back at the same place or a plug-in moves an entity by writing its origin.
#include <gtest/gtest.h>

#include "sim_fixture.h"

namespace {

using sim_test::Room;

Entity* box_at(Room& room, float x) {
    Entity* e = room.spawn_at(x, 0, 50);
    room.host()->host_SetSize(e, -8, -8, -8, 8, 8, 8);
    e->solid = 3;
    return e;
}

// What a mode-0 line along y = 0, z = 50 from `from_x` to `to_x` strikes.
Entity* struck(Room& room, float from_x, float to_x) {
    const float start[3] = {from_x, 0, 50}, end[3] = {to_x, 0, 50};
    TraceResult tr{};
    room.host()->host_TraceLine(start, end, 0, nullptr, &tr);
    return tr.fraction == 1.0f ? nullptr : tr.hit_entity;
}

TEST(EntityGrid, ASlotReusedAtTheSamePlaceStillStopsTraces) {
    Room room;
    Entity* first = box_at(room, 100);
    ASSERT_EQ(struck(room, 50, 150), first);
    room.host()->host_RemoveEntity(first);
    room.run_frames(1);

    Entity* second = box_at(room, 100);
    ASSERT_EQ(second, first) << "the fixture needs the freed slot back";
    EXPECT_EQ(struck(room, 50, 150), second);
}

TEST(EntityGrid, AnOriginWrittenDirectlyIsFiledAtTheNextFrame) {
    Room room;
    Entity* e = box_at(room, 100);
    room.run_frames(1);
    // Several cells away and back again, without the host being told.
    const float places[] = {-400.0f, 100.0f, -400.0f};
    for (const float x : places) {
        const float left = x == 100.0f ? -400.0f : 100.0f;
        e->origin[0] = x;
        room.run_frames(1);
        EXPECT_EQ(struck(room, x - 50, x + 50), e) << x;
        EXPECT_EQ(struck(room, left - 50, left + 50), nullptr) << x;
    }
}

// A think that makes its entity a box, moves it to where it is (so the grid files it
// as a box), then makes it brush-like again before a line of sight: the line must find
// it among the brush-like ones, though its solid is the one it was last checked with.
Entity* g_seen = nullptr;

TEST(EntityGrid, ASolidChangedBackAfterARelinkIsRefiledBeforeTheNextTrace) {
    Room room;
    Entity* e = box_at(room, 100);
    e->solid = 4;
    room.run_frames(1);
    e->think = [](HostTable* host, Entity* self) {
        const float start[3] = {50, 0, 50}, end[3] = {150, 0, 50};
        TraceResult tr{};
        host->host_TraceLine(start, end, 1, nullptr, &tr);
        if (tr.hit_entity != self) return;  // g_seen stays null
        self->solid = 2;
        host->host_SetOrigin(self, self->origin[0], self->origin[1], self->origin[2]);
        self->solid = 4;
        tr = TraceResult{};
        host->host_TraceLine(start, end, 1, nullptr, &tr);
        g_seen = tr.hit_entity;
    };
    e->next_think = 0.06f;
    room.run_frames(1);
    EXPECT_EQ(g_seen, e);
}

}  // namespace
