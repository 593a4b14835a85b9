// The view-weapon animation: one invisible driver entity per player steps the
// player's `frame` through a range of the view model's frames.
#pragma once

#include <cstdint>

#include "host_contract.h"

namespace frame {

// Every animation in the system shows each frame this long.
constexpr float kFrameInterval = 0.05f;

// A player's ClientRecord, or null for a missing player or one without a client;
// select commands and fire callbacks do nothing for such a player.
inline ClientRecord* client_of(Entity* player) {
    return player != nullptr ? static_cast<ClientRecord*>(player->client) : nullptr;
}

// A named range of view-model frame indices; zero at load.
struct FrameRange {
    int32_t first = 0;
    int32_t last = 0;
};

// Every select command makes the item current and clears this bit of `flags`.
constexpr int32_t kSelectClearsFlag = 0x8000;
void take_into_hand(Entity* player, InventoryItem* item);

void set_animation(HostTable* host, Entity* player, int32_t first, int32_t last, float interval);
void start_animation(HostTable* host, Entity* player);
void animation_think(HostTable* host, Entity* driver);
void find_frame_range(HostTable* host, Entity* model_holder, const char* name, int32_t* first_out,
                      int32_t* last_out);

// Spawns a short-lived model holder for `model`, looks each of `names` up into
// the matching `ranges`, and removes the holder. Without a holder the ranges
// keep their values.
void look_up_frame_ranges(HostTable* host, const char* model, const char* const* names,
                          FrameRange* ranges, int count);

}  // namespace frame
