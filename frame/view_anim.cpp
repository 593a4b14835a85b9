#include "view_anim.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "text.h"

namespace frame {

namespace {

// No frame number reaches this, so the first match always becomes the first frame.
constexpr int32_t kNoLowFrame = 10000;
constexpr int32_t kNoHighFrame = -1;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The decimal number at `digits`, up to the first non-digit. Saturates instead of
// overflowing: any number that large is past kNoLowFrame anyway.
int32_t read_number(const char* digits) {
    int64_t value = 0;
    for (; is_digit(*digits); ++digits) {
        value = value * 10 + (*digits - '0');
        if (value > INT32_MAX) return INT32_MAX;
    }
    return static_cast<int32_t>(value);
}

void end_driver(HostTable* host, Entity* driver, Entity* player) {
    driver->next_think = -1.0f;
    driver->think = nullptr;
    player->anim_driver = nullptr;
    host->host_RemoveEntity(driver);
}

void arm_driver(HostTable* host, Entity* driver, const ClientRecord* client) {
    driver->think = animation_think;
    driver->next_think = host->time + client->anim_interval;
}

}  // namespace

void take_into_hand(Entity* player, InventoryItem* item) {
    player->current_weapon = item;
    player->flags &= ~kSelectClearsFlag;
}

void set_animation(HostTable* host, Entity* player, int32_t first, int32_t last, float interval) {
    ClientRecord* client = client_of(player);
    client->anim_first = first;
    client->anim_last = last;
    client->anim_interval = interval;
    start_animation(host, player);
}

void start_animation(HostTable* host, Entity* player) {
    const ClientRecord* client = client_of(player);
    const int32_t first = client->anim_first;
    const int32_t last = client->anim_last;
    if (first < 0 || last < 0) {
        player->frame = 0.0f;
        return;
    }
    if (first == last) {
        player->frame = static_cast<float>(first);
        return;
    }
    if (player->anim_driver == nullptr) {
        Entity* driver = host->host_SpawnEntity();
        if (driver != nullptr) {
            driver->owner = player;
            driver->solid = 0;
            driver->movetype = 0;
            driver->takes_damage = 0.0f;
            player->anim_driver = driver;
        }
    }
    player->frame = static_cast<float>(first);
    if (player->anim_driver != nullptr) arm_driver(host, player->anim_driver, client);
}

void animation_think(HostTable* host, Entity* driver) {
    Entity* player = driver->owner;
    if (player == nullptr) {
        host->host_RemoveEntity(driver);
        return;
    }
    const ClientRecord* client = client_of(player);
    const int32_t first = client->anim_first;
    const int32_t last = client->anim_last;
    if (first == last) {
        // Idle but still linked: the next start_animation re-arms it.
        player->frame = static_cast<float>(last);
        return;
    }
    const bool valid = first >= 0 && last >= 0;
    if (valid) player->frame += 1.0f;
    if (valid && static_cast<float>(last) > player->frame)
        arm_driver(host, driver, client);
    else
        end_driver(host, driver, player);
}

void find_frame_range(HostTable* host, Entity* model_holder, const char* name, int32_t* first_out,
                      int32_t* last_out) {
    // A frame belongs to `name` when the letters before its first digit are the name.
    // Letters that equal the name's hold a digit only if the name does, so it is enough
    // to find a digit right after them; a name with a digit, or too long, matches nothing.
    const std::size_t name_length = std::strlen(name);
    const bool can_match = name_length < static_cast<std::size_t>(kFrameNameBufferSize) &&
                           std::none_of(name, name + name_length, is_digit);
    int32_t best_low = kNoLowFrame;
    int32_t best_high = kNoHighFrame;
    char buffer[kFrameNameBufferSize];
    for (int32_t i = 0; host->host_ModelFrameName(model_holder->model_index, i, buffer) != 0; ++i) {
        // A host may fill all 56 bytes without a terminator.
        buffer[kFrameNameBufferSize - 1] = '\0';
        if (!can_match || !is_digit(buffer[name_length]) ||
            !same_ignoring_case(buffer, name, name_length))
            continue;
        const int32_t number = read_number(buffer + name_length);
        if (best_low > number) {
            best_low = number;
            *first_out = i;
        }
        if (best_high < number) {
            best_high = number;
            *last_out = i;
        }
    }
}

void look_up_frame_ranges(HostTable* host, const char* model, const char* const* names,
                          FrameRange* ranges, int count) {
    Entity* holder = host->host_SpawnEntity();
    if (holder == nullptr) return;
    host->host_SetModel(holder, model);
    for (int k = 0; k < count; ++k)
        find_frame_range(host, holder, names[k], &ranges[k].first, &ranges[k].last);
    host->host_RemoveEntity(holder);
}

}  // namespace frame
