/*
 * Decides which map entities enter a match. The constructor collects the ids of layers left out of
 * export and of the groups inside them, and keeps() then tests each entity against those sets
 * before its spawnflags. Every refusal adds to one counter, so asking twice about one entity
 * counts it twice.
 */
#include "sim/level_filter.h"

#include <cstdlib>

namespace arena {

namespace {

const std::string* value(const MapEntity& me, const char* key) { return me.find(key); }

// A missing key matches nothing, not even an empty text.
bool is(const MapEntity& me, const char* key, const char* text) {
    const std::string* v = value(me, key);
    return v != nullptr && *v == text;
}

}  // namespace

LevelFilter::LevelFilter(const std::vector<MapEntity>& map, bool multiplayer, int skill)
    : multiplayer_(multiplayer), skill_(skill) {
    for (const MapEntity& me : map)
        if (is(me, "_tb_type", "_tb_layer") && is(me, "_tb_layer_omit_from_export", "1"))
            if (const std::string* id = value(me, "_tb_id")) hidden_layers_.insert(*id);
    if (hidden_layers_.empty()) return;
    // Groups sit in a layer, or in a group that does; members name their group.
    for (bool grew = true; grew;) {
        // A group may be listed before its parent, so passes repeat until one adds nothing. With
        // group 5 in group 4 in a hidden layer, and 5 listed first, pass one hides 4, pass two
        // hides 5 and pass three ends it.
        grew = false;
        for (const MapEntity& me : map) {
            if (!is(me, "_tb_type", "_tb_group")) continue;
            const std::string* id = value(me, "_tb_id");
            if (id == nullptr || hidden_groups_.count(*id)) continue;
            const std::string* layer = value(me, "_tb_layer");
            const std::string* group = value(me, "_tb_group");
            if ((layer != nullptr && hidden_layers_.count(*layer)) ||
                (group != nullptr && hidden_groups_.count(*group))) {
                hidden_groups_.insert(*id);
                grew = true;
            }
        }
    }
}

bool LevelFilter::keeps(const MapEntity& me) const {
    // The world itself is kept whatever its layer or flags say.
    if (is(me, "classname", "worldspawn")) return true;
    if (!hidden_layers_.empty()) {
        const std::string* id = value(me, "_tb_id");
        const std::string* layer = value(me, "_tb_layer");
        const std::string* group = value(me, "_tb_group");
        const bool hidden_layer =
            is(me, "_tb_type", "_tb_layer") && id != nullptr && hidden_layers_.count(*id);
        if (hidden_layer || (layer != nullptr && hidden_layers_.count(*layer)) ||
            (group != nullptr && hidden_groups_.count(*group))) {
            ++counts_.hidden_layers;
            return false;
        }
    }
    const std::string* flags = value(me, "spawnflags");
    if (flags == nullptr) return true;
    // Text without a leading number reads as 0, no flags, and the entity stays.
    const long f = std::strtol(flags->c_str(), nullptr, 10);
    if (multiplayer_) {
        if ((f & kNotInDeathmatch) == 0) return true;
        ++counts_.deathmatch;
        return false;
    }
    const long skill_flag = skill_ <= 0 ? kNotInEasy : skill_ == 1 ? kNotInMedium : kNotInHard;
    if ((f & skill_flag) == 0) return true;
    ++counts_.skill;
    return false;
}

}  // namespace arena
