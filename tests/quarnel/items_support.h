// A loaded quarnel plug-in on a recording host, with one player, for the
// item, pickup and select tests.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "alloc.h"
#include "host_contract.h"
#include "quarnel.h"
#include "recording_host.h"

extern "C" int32_t dll_Load(HostTable* host);

namespace items_test {

using testing_host::RecordingHost;

// Another plug-in's seven-word weapon item that answers "rating" with `kRating`.
template <int32_t kRating>
int32_t rated_message(HostTable*, InventoryItem*, const char* name, void* data) {
    if (std::strcmp(name, "rating") == 0) *static_cast<int32_t*>(data) = kRating;
    return 0;
}

class QuarnelHost : public ::testing::Test {
protected:
    QuarnelHost() {
        dll_Load(host.host());
        player = host.add_player("Alice");
        host.table.time = 4.0f;
        host.clear_calls();
    }
    ~QuarnelHost() override { frame::fail_allocations(0, 0); }

    QuarnelItem* held(const char* name) {
        return reinterpret_cast<QuarnelItem*>(host.find_item(player, name));
    }
    QuarnelItem* add_ammo(const char* name, int32_t count) {
        QuarnelItem* item = name == std::string(quarnel::kPulseClassname)
                                ? quarnel::make_pulse_ammo()
                                : quarnel::make_cordite_ammo();
        item->count = count;
        host.inventories[player->inventory].push_back(&item->item);
        return item;
    }
    template <int32_t kRating>
    InventoryItem* add_foreign_weapon(const char* name) {
        auto* item = static_cast<InventoryItem*>(std::calloc(1, sizeof(InventoryItem)));
        item->name = strdup(name);
        item->message = rated_message<kRating>;
        host.inventories[player->inventory].push_back(item);
        return item;
    }
    // The formatted texts a print slot received (its last argument).
    std::vector<std::string> printed(const char* slot) {
        std::vector<std::string> out;
        for (const auto& c : host.calls_named(slot)) out.push_back(c.args.back().s);
        return out;
    }

    RecordingHost host;
    Entity* player = nullptr;
};

}  // namespace items_test
