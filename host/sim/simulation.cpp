#include "sim/simulation.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "map/brush_class.h"
#include "movers/movers.h"
#include "sim/host_table.h"
#include "sim/level_filter.h"
#include "sim/level_keys.h"
#include "sim/nearest_name.h"
#include "world/materials.h"
#include "world/patches.h"

namespace arena {

namespace {

constexpr int kFrameNameLimit = kFrameNameBufferSize - 1;  // the terminator needs the last byte
// A think that keeps asking for the time it runs at would never let the frame end.
constexpr int kThinkRunsPerFrameLimit = 10000;
// The patch warning names this many places, then says there are more.
constexpr size_t kPatchesNamed = 8;
// Patches become many small brushes; past this many a level's further patches
// are left out, so no patch grid can make the world grow without bound.
constexpr size_t kMaxPatchBrushes = 65536;
// Skipped brushes named one by one; the rest are counted (a warning is kept
// once, so a list of thousands would cost the square of its length).
constexpr size_t kSkippedBrushesNamed = 20;

bool starts_with(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// Triggers never stop a trace, and line of sight asks only for brush-like
// boxes: each kind sits in its own layer of the grid. A box of solid 0 is
// neither touched nor in the way (bolts, animation drivers): it stays out.
uint8_t grid_layer(const Entity& e) {
    if (e.solid == 0) return 0;
    if (e.solid == 1) return EntityGrid::kPassive;
    return e.solid == 4 ? EntityGrid::kBrushLike : EntityGrid::kBlocking;
}

// Point entities that only mark a place for editors or compilers; nothing spawns them.
bool is_marker_class(const std::string& classname) {
    static const char* const kMarkers[] = {"info_null", "info_notnull", "info_intermission",
                                           "info_teleport_destination", "path_corner"};
    for (const char* m : kMarkers)
        if (classname == m) return true;
    return starts_with(classname, "light");
}

}  // namespace

Simulation::Simulation(EventLog& log, std::string assets_dir)
    : log_(log),
      frame_names_(std::move(assets_dir)),
      decoder_([this](ClientMessage&& m) { message_done(std::move(m)); }) {
    table_ = make_host_table(this);
    table_.multiplayer = 1.0f;
    movers_ = std::make_unique<Movers>(*this);
}

Simulation::~Simulation() {
    // The host owns every item it accepted, and its name.
    for (auto& [handle, items] : inventories_)
        for (InventoryItem* item : items) {
            std::free(item->name);
            std::free(item);
        }
    release_host_table(this);
}

std::string Simulation::lead(const char* kind) {
    std::string s = kind;
    s.resize(std::max<size_t>(s.size() + 1, 10), ' ');
    return s;
}

void Simulation::emit(std::string kind, std::string text, Fields fields) {
    const std::string head = lead(kind.c_str());
    log_.add(table_.time, std::move(kind), head + text, std::move(fields));
}

std::string Simulation::name_of(const Entity* e) const {
    if (e == nullptr) return "nobody";
    const HostEntity* he = store_.find(e);
    if (he == nullptr) return "unknown entity";
    if (he->kind == EntityKind::kPlayer || he->kind == EntityKind::kCreature)
        return store_.info(*he).netname;
    if (he->index == 0) return "the world";
    const char* cls = e->classname != nullptr && e->classname[0] != '\0' ? e->classname : "entity";
    return std::string(cls) + "#" + std::to_string(he->index);
}

std::string_view Simulation::shared_name(const Entity* e) {
    const HostEntity* he = store_.find(e);
    // A player's name is the one its record was made with: looked up in the log once.
    if (he != nullptr && he->kind == EntityKind::kPlayer && he->player >= 0) {
        const auto player = static_cast<size_t>(he->player);
        if (player >= player_names_.size()) player_names_.resize(player + 1);
        if (player_names_[player].data() == nullptr)
            player_names_[player] = log_.shared(players_[player].name);
        return player_names_[player];
    }
    return log_.shared(name_of(e));
}

std::pair<std::string_view, std::string_view> Simulation::weapon_names_in_hand(
    const Entity* player) {
    const InventoryItem* weapon = player != nullptr ? player->current_weapon : nullptr;
    if (weapon == nullptr || weapon->name == nullptr) return {};
    std::string_view mode;
    if (weapon->ammo != nullptr && weapon->ammo->name != nullptr) {
        mode = weapon->ammo->name;
        if (mode.starts_with("ammo_")) mode.remove_prefix(5);
    }
    return {weapon->name, mode};
}

std::pair<std::string, std::string> Simulation::weapon_in_hand(const Entity* player) const {
    const auto [weapon, mode] = weapon_names_in_hand(player);
    return {std::string(weapon), std::string(mode)};
}

std::pair<std::string, std::string> Simulation::weapon_of_hurt(const Entity* attacker,
                                                               const Entity* inflictor) const {
    if (inflictor != nullptr && inflictor != attacker) {
        if (const HostEntity* he = store_.find(inflictor)) {
            const EntityInfo& info = store_.info(*he);
            if (!info.fired_weapon.empty()) return {info.fired_weapon, info.fired_mode};
        }
    }
    const HostEntity* a = store_.find(attacker);
    if (a == nullptr || a->kind != EntityKind::kPlayer) return {};
    return weapon_in_hand(attacker);
}

void Simulation::attach_plugins(const std::vector<Plugin>& plugins) {
    plugins_ = &plugins;
    for (const Plugin& p : plugins) {
        int32_t result = 0;
        call([&] { result = p.load(&table_); });
        emit("load", p.file + " loaded (dll_Load answered " + std::to_string(result) + ")",
             Fields{{"file", p.file}, {"result", result}});
    }
}

// ---------------------------------------------------------------------------
// Level

void Simulation::load_level(const std::vector<MapEntity>& map, const std::string& file) {
    // Brushes first, so the spawn exports already see a complete world.
    std::vector<const MapEntity*> points;
    std::vector<std::string> patches;
    bool have_world = false;
    const LevelFilter filter(map, table_.multiplayer != 0.0f, skill_);
    for (const MapEntity& me : map) {
        if (!filter.keeps(me)) continue;
        const std::string* cls = me.find("classname");
        const bool world = cls != nullptr && *cls == "worldspawn";
        if (world && !have_world) {
            add_brush_entity(me, file, true, patches);
            have_world = true;
        } else if (brush_class_of(cls != nullptr ? *cls : "") == BrushClass::kWorld) {
            // Groups and detail are the world's, as compilers merge them; an
            // empty group (an editor layer) is nothing.
            add_brushes(me, file, 0, patches);
        } else if (!me.brushes.empty() || !me.patches.empty()) {
            if (!movers_->take_brush_entity(me, file)) add_brush_entity(me, file, false, patches);
        } else {
            points.push_back(&me);
        }
    }
    world_.bounds_of_owner(0, store_.world().e.absmin, store_.world().e.absmax);
    if (brushes_skipped_ > kSkippedBrushesNamed)
        log_.warn(file + ": " + std::to_string(brushes_skipped_ - kSkippedBrushesNamed) +
                      " more brushes are skipped",
                  WarningFor::kLevel);
    if (!patches.empty()) {
        std::string where;
        for (size_t i = 0; i < patches.size() && i < kPatchesNamed; ++i)
            where += (i ? ", " : "") + patches[i];
        if (patches.size() > kPatchesNamed) where += ", ...";
        log_.warn(std::to_string(patches.size()) + " curved patches are not collided (beyond " +
                      std::to_string(kMaxPatchBrushes) +
                      " brushes, or nothing left of them): " + where,
                  WarningFor::kLevel);
    }
    world_.build();
    if (plugins_ != nullptr)
        for (const Plugin& p : *plugins_) call([&] { p.load_level(&table_); });
    // What the level holds that nothing here places or spawns is the designer's to mend.
    std::map<std::string, int> unspawned;  // classname -> entities
    for (const MapEntity* me : points) {
        const Placement placed = read_placement(*me);
        if (!placed.problem.empty()) {
            log_.warn(entity_place(file, *me) + ": " + placed.problem + "; left out",
                      WarningFor::kLevel);
            continue;
        }
        if (!add_point_entity(*me, placed)) {
            const std::string* cls = me->find("classname");
            const std::string classname = cls != nullptr ? *cls : "";
            // A door or trigger written without its brushes has no shape to be.
            if (starts_with(classname, "func_") || starts_with(classname, "trigger_")) {
                log_.warn(entity_place(file, *me) + ": it has no brushes; left out",
                          WarningFor::kLevel);
                continue;
            }
            ++unspawned[classname];
            log_.warn(entity_place(file, *me) + ": nothing this match loads spawns it" +
                          did_you_mean(classname, spawnable_classes()),
                      WarningFor::kLevel);
        }
    }
    for (const auto& [classname, count] : unspawned)
        log_.warn(unspawned_count(file, classname, count), WarningFor::kLevel);
    movers_->level_loaded();
    relink_all();
    const LevelFilter::Counts& out = filter.counts();
    if (out.deathmatch + out.skill + out.hidden_layers > 0)
        emit("level",
             std::to_string(out.deathmatch + out.skill + out.hidden_layers) +
                 " entities left out (" + std::to_string(out.deathmatch) + " not in deathmatch, " +
                 std::to_string(out.skill) + " not at skill " + std::to_string(skill_) + ", " +
                 std::to_string(out.hidden_layers) + " in layers kept from export)",
             Fields{{"not_in_deathmatch", out.deathmatch},
                    {"not_at_skill", out.skill},
                    {"hidden_layers", out.hidden_layers},
                    {"skill", skill_}});
}

NavLinks Simulation::nav_links() const { return movers_->nav_links(); }

void Simulation::brush_skipped(const MapError& e) {
    if (++brushes_skipped_ <= kSkippedBrushesNamed)
        log_.warn(std::string(e.what()) + " (the brush is skipped)", WarningFor::kLevel);
}

void Simulation::add_brushes(const MapEntity& me, const std::string& file, int owner,
                             std::vector<std::string>& patches) {
    for (const MapBrush& b : me.brushes) {
        // Origin and hint brushes are the compiler's business; what a server
        // would never see is not built.
        if (material_of(b).role != BrushRole::kCollide) continue;
        try {
            world_.add(brush_from_faces(b, owner, file));
        } catch (const MapError& e) {
            brush_skipped(e);
        }
    }
    for (const MapPatch& p : me.patches) {
        const size_t most = patch_brush_count(p);
        size_t made = 0;
        if (patch_brushes_ + most <= kMaxPatchBrushes) {
            patch_brushes_ += most;
            for (const MapBrush& b : patch_brushes(p)) {
                if (material_of(b).role != BrushRole::kCollide) break;
                try {
                    world_.add(brush_from_faces(b, owner, file));
                    ++made;
                } catch (const MapError&) {
                    // A sliver where the surface folds: its neighbours cover it.
                }
            }
        }
        if (made == 0)
            patches.push_back(file + ":" + std::to_string(p.line) + ":" + std::to_string(p.column));
    }
}

void Simulation::add_brush_entity(const MapEntity& me, const std::string& file, bool world,
                                  std::vector<std::string>& patches) {
    HostEntity& he = world ? store_.world() : store_.spawn(EntityKind::kLevel, table_.time);
    add_brushes(me, file, he.index, patches);
    if (world) return;
    const std::string* cls = me.find("classname");
    store_.set_classname(he, cls != nullptr ? *cls : "");
    store_.info(he).keys = me.keys;
    he.has_brushes = 1;
    world_.bounds_of_owner(he.index, he.e.absmin, he.e.absmax);
    std::memcpy(he.e.mins, he.e.absmin, sizeof he.e.mins);
    std::memcpy(he.e.maxs, he.e.absmax, sizeof he.e.maxs);
    const std::string& c = store_.info(he).classname;
    switch (brush_class_of(c)) {
        case BrushClass::kTrigger:
            he.e.solid = 1;
            break;
        case BrushClass::kNonSolid:
            he.e.solid = 0;
            break;
        case BrushClass::kMover:
            he.e.solid = 4;
            if (starts_with(c, "func_door")) he.e.movetype = 7;
            break;
        case BrushClass::kUnknown:
            log_.warn(file + ":" + std::to_string(me.line) + ":" + std::to_string(me.column) +
                          ": brush entity class \"" + c +
                          "\" is not known; its brushes are a solid wall",
                      WarningFor::kLevel);
            he.e.solid = 4;
            break;
        case BrushClass::kWorld:
        case BrushClass::kStatic:
            he.e.solid = 4;
            break;
    }
    if (const std::string* health = me.find("health")) {
        he.e.health = std::strtof(health->c_str(), nullptr);
        he.e.takes_damage = he.e.health > 0 ? 1.0f : 0.0f;
    }
}

bool Simulation::add_point_entity(const MapEntity& me, const Placement& placed) {
    HostEntity& he = store_.spawn(EntityKind::kLevel, table_.time);
    const std::string* cls = me.find("classname");
    store_.set_classname(he, cls != nullptr ? *cls : "");
    store_.info(he).keys = me.keys;
    std::memcpy(he.e.origin, placed.origin, sizeof he.e.origin);
    std::memcpy(he.e.angles, placed.angles, sizeof he.e.angles);
    for (int i = 0; i < 3; ++i) he.e.absmin[i] = he.e.absmax[i] = he.e.origin[i];
    const std::string classname = store_.info(he).classname;
    if (classname == "info_player_start" || classname == "info_player_deathmatch") {
        SpawnPoint sp;
        std::memcpy(sp.origin.data(), he.e.origin, sizeof he.e.origin);
        sp.yaw = he.e.angles[1];
        sp.entity = he.index;
        spawn_points_.push_back(sp);
        picture_.markers.push_back({name_of(&he.e), sp.origin, "spawn"});
    } else if (starts_with(classname, "monster_")) {
        make_creature(he);
    } else if (SpawnFunction spawn =
                   plugins_ != nullptr ? find_spawn(*plugins_, classname) : nullptr) {
        hand(he);
        call([&] { spawn(&table_, &he.e); });
        const char* shown = he.e.netname != nullptr ? he.e.netname : classname.c_str();
        picture_.markers.push_back(
            {shown, {he.e.origin[0], he.e.origin[1], he.e.origin[2]}, "item"});
    } else {
        // Kept either way: a named entity is something to aim at or to target.
        return me.find("targetname") != nullptr || is_marker_class(classname);
    }
    return true;
}

std::vector<std::string> Simulation::spawnable_classes() const {
    std::vector<std::string> names = {"info_player_start", "info_player_deathmatch"};
    for (const auto& [classname, icon] : icons_) names.push_back(classname);
    return names;
}

// Sets the entity's absolute box from its origin; whether the grid must file it
// again. Small, so the frame's walk that relinks every entity inlines it and
// pays a call only for the entities that moved.
inline bool Simulation::rebox(HostEntity& he) {
    if (he.state != SlotState::kLive || he.index == 0 || he.has_brushes) return false;
    for (int i = 0; i < 3; ++i) {
        he.e.absmin[i] = he.e.origin[i] + he.e.mins[i];
        he.e.absmax[i] = he.e.origin[i] + he.e.maxs[i];
    }
    // Filing the same box again would only reorder ids that every query sorts. What the
    // grid holds has its solid seen: only another solid can ask for another layer.
    return !he.in_grid || std::memcmp(he.grid_min, he.e.absmin, sizeof he.grid_min) != 0 ||
           std::memcmp(he.grid_max, he.e.absmax, sizeof he.grid_max) != 0 ||
           (he.e.solid != solids_[static_cast<size_t>(he.index)].seen &&
            he.grid_layer != grid_layer(he.e));
}

void Simulation::file_box(HostEntity& he) {
    const uint8_t layer = grid_layer(he.e);
    grid_.update(he.index, he.e.absmin, he.e.absmax, layer);
    he.grid_layer = layer;
    set_filed(he.index, layer);
    std::memcpy(he.grid_min, he.e.absmin, sizeof he.grid_min);
    std::memcpy(he.grid_max, he.e.absmax, sizeof he.grid_max);
    he.in_grid = 1;
}

void Simulation::relink(HostEntity& he) {
    if (rebox(he)) file_box(he);
}

void Simulation::relink_all() {
    store_.for_each_live([this](HostEntity& he) {
        if (rebox(he)) file_box(he);
    });
}

void Simulation::refile(HostEntity& he) {
    if (he.state != SlotState::kLive || !he.in_grid) return;
    const uint8_t layer = grid_layer(he.e);
    if (he.grid_layer == layer) return;
    grid_.update(he.index, he.grid_min, he.grid_max, layer);
    he.grid_layer = layer;
    set_filed(he.index, layer);
}

void Simulation::cover(size_t index) {
    for (size_t i = filed_.size(); i <= index; ++i) {
        const int32_t* solid = &store_.at(static_cast<int>(i))->e.solid;
        solids_.push_back(SolidSeen{solid, *solid});
    }
    filed_.resize(index + 1, kNotFiled);
    handed_mark_.resize(index + 1, 0);
}

void Simulation::refile_changed(size_t index) {
    SolidSeen& s = solids_[index];
    s.seen = *s.solid;
    const uint8_t was = filed_[index];
    if (was == kNotFiled) return;
    HostEntity& he = *store_.at(static_cast<int>(index));
    if (grid_layer(he.e) != was) refile(he);
}

void Simulation::refile_all() {
    // Only a changed solid can move an entity between layers: one word of each record
    // is read.
    const SolidSeen* const solids = solids_.data();
    const size_t n = solids_.size();
    auto changed = [solids](size_t i) { return *solids[i].solid ^ solids[i].seen; };
    size_t i = 0;
    // Four at a time: a solid seldom changes, and the loop's own count is a good part
    // of so short a look.
    for (; i + 4 <= n; i += 4)
        if ((changed(i) | changed(i + 1) | changed(i + 2) | changed(i + 3)) != 0)
            for (size_t k = i; k < i + 4; ++k)
                if (changed(k) != 0) refile_changed(k);
    for (; i < n; ++i)
        if (changed(i) != 0) refile_changed(i);
}

void Simulation::refile_handed(bool walked_too) {
    if (walked_too && walked_) {
        refile_all();
    } else {
        // hand() covered every index on the list.
        for (const int index : handed_) {
            const auto i = static_cast<size_t>(index);
            if (*solids_[i].solid != solids_[i].seen) refile_changed(i);
        }
    }
}

// ---------------------------------------------------------------------------
// Calls into plug-ins and what they leave behind

void Simulation::settle() {
    refile_handed(true);
    for (int index : handed_) handed_mark_[static_cast<size_t>(index)] = 0;
    handed_.clear();
    walked_ = false;
    if (!console_partial_.empty()) {
        std::string rest = std::move(console_partial_);
        console_partial_.clear();
        emit("console", rest, Fields{{"text", rest}});
    }
    decoder_.flush();
    for (Creature& c : creatures_) {
        HostEntity& he = *store_.at(c.entity);
        if (he.state != SlotState::kLive || he.e.think == nullptr) continue;
        if (he.e.next_think != c.expected_think && c.expected_think >= 0) {
            emit("creature",
                 name_of(&he.e) + " is held: its next act moves from " +
                     format_number(c.expected_think) + " to " + format_number(he.e.next_think),
                 Fields{{"creature", name_of(&he.e)},
                        {"from", json_number(c.expected_think)},
                        {"to", json_number(he.e.next_think)}});
            c.expected_think = he.e.next_think;
        }
    }
}

void Simulation::console_text(const char* text) {
    console_partial_ += text;
    for (size_t nl; (nl = console_partial_.find('\n')) != std::string::npos;) {
        std::string line = console_partial_.substr(0, nl);
        console_partial_.erase(0, nl + 1);
        emit("console", line, Fields{{"text", line}});
    }
}

void Simulation::precache_model(const char* path) {
    if (path != nullptr) precached_models_.insert(path);
}

void Simulation::precache_sound(const char* path) {
    if (path != nullptr) precached_sounds_.insert(path);
}

void Simulation::register_function(const char* name, HostFunction function) {
    if (name != nullptr) functions_[name] = function;
}

HostFunction Simulation::function(const std::string& name) const {
    auto found = functions_.find(name);
    return found == functions_.end() ? nullptr : found->second;
}

std::vector<std::string> Simulation::function_names() const {
    std::vector<std::string> names;
    for (const auto& [name, f] : functions_) names.push_back(name);
    return names;
}

bool Simulation::run_command(int player, const std::string& name) {
    HostFunction f = function(name);
    if (f == nullptr) return false;
    HostEntity& he = entity_of(players_[static_cast<size_t>(player)]);
    Entity* e = &he.e;
    hand(he);
    call([&] { f(&table_, e); });
    return true;
}

void Simulation::set_origin(Entity* e, float x, float y, float z) {
    HostEntity* he = store_.find(e);
    if (he == nullptr) return;
    e->origin[0] = x;
    e->origin[1] = y;
    e->origin[2] = z;
    relink(*he);
}

void Simulation::set_size(Entity* e, float ax, float ay, float az, float bx, float by, float bz) {
    HostEntity* he = store_.find(e);
    if (he == nullptr) return;
    const float mins[3] = {ax, ay, az};
    const float maxs[3] = {bx, by, bz};
    std::memcpy(e->mins, mins, sizeof mins);
    std::memcpy(e->maxs, maxs, sizeof maxs);
    relink(*he);
}

void Simulation::set_model(Entity* e, const char* path) {
    if (e == nullptr) return;
    if (HostEntity* he = store_.find(e)) hand(*he);
    e->model = path;
    e->model_index = 0;
    if (path == nullptr) return;
    const std::string p = path;
    if (std::find(used_models_.begin(), used_models_.end(), p) == used_models_.end())
        used_models_.push_back(p);
    auto found = std::find(model_paths_.begin(), model_paths_.end(), p);
    if (found == model_paths_.end()) {
        model_paths_.push_back(p);
        found = model_paths_.end() - 1;
    }
    e->model_index = static_cast<int32_t>(found - model_paths_.begin()) + 1;
}

int32_t Simulation::model_frame_name(int32_t model_index, int32_t frame, char* buffer) {
    if (model_index < 1 || model_index > static_cast<int32_t>(model_paths_.size()) || frame < 0)
        return 0;
    const auto at = static_cast<size_t>(model_index - 1);
    if (at >= frame_lists_.size()) frame_lists_.resize(model_paths_.size(), nullptr);
    const std::vector<std::string>*& list = frame_lists_[at];
    if (list == nullptr) {
        const std::string& model = model_paths_[at];
        list = &frame_names_.of(model);
        if (list->empty() && unlisted_models_.insert(FrameNames::normalise(model)).second) {
            std::string dirs;
            for (const std::string& d : frame_names_.dirs()) dirs += (dirs.empty() ? "" : ", ") + d;
            log_.warn("model \"" + model + "\" has no frame list (" + FrameNames::normalise(model) +
                      ".frames in " + dirs + "): its animations do not play");
        }
    }
    const std::vector<std::string>& names = *list;
    if (frame >= static_cast<int32_t>(names.size())) return 0;
    const std::string& name = names[static_cast<size_t>(frame)];
    const size_t n = std::min<size_t>(name.size(), kFrameNameLimit);
    std::memcpy(buffer, name.data(), n);
    buffer[n] = '\0';
    return 1;
}

TraceHit Simulation::trace_solids(const float start[3], const float end[3], const float mins[3],
                                  const float maxs[3], const Blockers& blocks, uint32_t mask,
                                  TraceMemo* memo) {
    // One filter for both the world and the moving models.
    tracing_ = &blocks;
    TraceHit hit = world_.trace(start, end, mins, maxs, accept_, mask, memo);
    models_.trace(start, end, mins, maxs, accept_, hit, mask);
    tracing_ = nullptr;
    if (hit.start_solid && hit.owner < 0) hit.owner = 0;
    return hit;
}

TraceHit Simulation::trace_box(const float start[3], const float end[3], const float mins[3],
                               const float maxs[3], const Blockers& blocks, uint8_t layers,
                               uint32_t mask, TraceMemo* memo) {
    TraceHit hit = trace_solids(start, end, mins, maxs, blocks, mask, memo);
    float lo[3], hi[3];
    for (int i = 0; i < 3; ++i) {
        lo[i] = std::min(start[i], end[i]) + mins[i];
        hi[i] = std::max(start[i], end[i]) + maxs[i];
    }
    // The slots' states come from the store's array, and the grid never holds a brush
    // entity (relink leaves them out): the host part of a record is not read here.
    grid_.for_each_swept(start, end, mins, maxs, lo, hi, layers, near_, [&](int id) {
        const HostEntity* he = store_.at(id);
        if (he == nullptr || !store_.live(id)) return;
        if (!blocks.stop(*he)) return;
        if (sweep_box_vs_box(start, end, mins, maxs, he->e.absmin, he->e.absmax, hit)) {
            hit.owner = id;
            hit.brush = -1;
        }
    });
    return hit;
}

void Simulation::trace_line(const float* start, const float* end, int32_t mode, Entity* ignore,
                            TraceResult* result) {
    if (start == nullptr || end == nullptr || result == nullptr) return;
    const float zero[3] = {0, 0, 0};
    // A caller outside any plug-in call may have set any entity's solid; within
    // one, the entities it was handed so far are the ones it could have set.
    if (depth_ == 0) {
        refile_all();
    } else {
        refile_handed(false);  // the walk is refiled once the call is over
    }
    const HostEntity* skip = store_.find(ignore);
    Blockers blocks;
    blocks.skip = skip;
    blocks.brush_like_only = mode == 1;
    // Line of sight stops at brushes, which the world traces, and at point entities of solid 4.
    const uint8_t layers =
        mode == 1 ? EntityGrid::kBrushLike : EntityGrid::kBlocking | EntityGrid::kBrushLike;
    TraceHit hit;
    if (layers == EntityGrid::kBrushLike && grid_.changes(EntityGrid::kBrushLike) == 0) {
        // Nothing was ever filed as brush-like: the grid has no entity to offer, so
        // only the world and the moving models are traced.
        hit = trace_solids(start, end, zero, zero, blocks, kBlocksPoint, nullptr);
    } else {
        hit = trace_box(start, end, zero, zero, blocks, layers, kBlocksPoint);
    }
    *result = TraceResult{};
    result->fraction = hit.fraction;
    std::memcpy(result->end_position, hit.end, sizeof result->end_position);
    if (hit.fraction != 1.0f) {
        HostEntity* struck = store_.at(hit.owner < 0 ? 0 : hit.owner);
        result->hit_entity = struck != nullptr ? &struck->e : &store_.world().e;
        if (struck != nullptr) hand(*struck);
    }
    if (mode == 0 && depth_ > 0) count_round(skip, *result);
    // A round from a player's eye is drawn in the picture.
    if (skip != nullptr && skip->kind == EntityKind::kPlayer && mode == 0 && depth_ > 0)
        picture_.pulses.push_back({{start[0], start[1], start[2]},
                                   {hit.end[0], hit.end[1], hit.end[2]},
                                   hit.fraction != 1.0f});
}

int32_t Simulation::point_contents(const float* point) {
    if (point == nullptr) return kEmpty;
    auto accept = [this](int owner) {
        if (owner == 0) return true;
        const HostEntity* he = store_.at(owner);
        return he != nullptr && he->state == SlotState::kLive && he->e.solid == 4;
    };
    const int32_t contents = world_.point_contents(point, accept);
    return contents == kEmpty ? models_.point_contents(point, accept) : contents;
}

void Simulation::remove_entity(Entity* e) {
    HostEntity* he = store_.find(e);
    if (he == nullptr) {
        log_.warn("a plug-in removed an entity the host does not know");
        return;
    }
    if (he->index == 0 || he->kind == EntityKind::kPlayer) {
        log_.warn("a plug-in tried to remove " + name_of(e) + "; the host kept it");
        return;
    }
    if (he->state != SlotState::kLive) return;
    store_.remove(*he);
    grid_.remove(he->index);
    he->in_grid = 0;
    he->grid_layer = 0;
    set_filed(he->index, kNotFiled);
    picture_.open_tracks.erase(he->index);
    thrown_.erase(he->index);
}

Entity* Simulation::spawn_entity() {
    HostEntity& he = store_.spawn(EntityKind::kPlugin, table_.time);
    hand(he);
    const auto at = std::lower_bound(plugin_spawns_.begin(), plugin_spawns_.end(), he.index);
    if (at == plugin_spawns_.end() || *at != he.index) plugin_spawns_.insert(at, he.index);
    if (firing_ != nullptr) {
        EntityInfo& info = store_.info(he);
        info.fired_weapon = firing_->first;
        info.fired_mode = firing_->second;
    }
    if (firing_player_ >= 0) fired_spawns_.push_back(he.index);
    return &he.e;
}

void Simulation::broadcast_print(const char* text) {
    if (text == nullptr) return;
    std::string t = text;
    while (!t.empty() && t.back() == '\n') t.pop_back();
    emit("broadcast", "to all: " + t, Fields{{"text", t}});
}

void Simulation::client_text(Entity* player, const char* text) {
    std::string t = text;
    while (!t.empty() && t.back() == '\n') t.pop_back();
    const std::string who = name_of(player);
    emit("print", "to " + who + ": " + t, Fields{{"to", who}, {"text", t}});
}

void Simulation::sound(Entity* e, int32_t channel, const char* path, int32_t volume,
                       float attenuation) {
    // Sounds repeat a few paths thousands of times: the events share one copy of each,
    // found by the plug-in's pointer (its text checked: a buffer may be used again).
    const char* text = path != nullptr ? path : "(null)";
    std::string_view& p = sound_paths_[text];
    if (p.data() == nullptr || std::strncmp(p.data(), text, p.size()) != 0 ||
        text[p.size()] != '\0') {
        p = log_.shared(text);
        if (sounds_seen_.insert(p.data()).second) used_sounds_.emplace_back(p);
    }
    emit_lazy("sound", [who = shared_name(e), p, channel, volume, attenuation](std::string& text,
                                                                               Fields& fields) {
        text += who;
        text += ": ";
        text += p;
        text += " (channel " + std::to_string(channel) + ", volume " + std::to_string(volume) +
                ", attenuation " + format_number(attenuation) + ")";
        fields = Fields{{"entity", std::string(who)},
                        {"path", std::string(p)},
                        {"channel", channel},
                        {"volume", volume},
                        {"attenuation", json_number(attenuation)}};
    });
}

void Simulation::write(Entity* e, int32_t destination, WriteKind kind, double value) {
    decoder_.write(e, destination, kind, value);
}

bool Simulation::receives(const HostEntity* he) const {
    return he != nullptr && he->kind == EntityKind::kPlayer && (he->e.flags & 8) != 0;
}

namespace {

void message_text(const ClientMessage& m, std::string_view to, std::string& text, Fields& fields) {
    const MessageDescription d = describe(m);
    text += "to ";
    text += to;
    text += ": " + d.text;
    fields = Fields{{"to", std::string(to)}, {"destination", m.destination}, {"message", d.name}};
    for (const auto& [k, v] : d.fields.items()) fields[k] = v;
}

}  // namespace

void Simulation::message_done(ClientMessage&& m) {
    const char* name = message_name(m);
    const HostEntity* he = store_.find(m.entity);
    std::string_view to;
    if (m.destination == 1) {
        to = shared_name(m.entity);
        if (!receives(he))
            log_.warn(std::string("a ") + name + " message went to destination 1 of " +
                      std::string(to) + ", which has no client to receive it");
    } else if (m.destination == 0 || m.destination == 2) {
        to = "all";
        if (players_.empty())
            log_.warn(std::string("a ") + name +
                      " message went to every client, but no client is there");
    } else {
        to = log_.shared("destination " + std::to_string(m.destination));
        log_.warn(std::string("a ") + name + " message went to destination " +
                  std::to_string(m.destination) + ", which no client receives");
    }
    if (std::strcmp(name, "explosion") == 0) {
        picture_.explosions.push_back({static_cast<float>(m.values[2].value()),
                                       static_cast<float>(m.values[3].value()),
                                       static_cast<float>(m.values[4].value())});
    }
    // `to` is the log's own copy (or a literal): the event may be read after the simulation.
    // Messages of up to eight values are kept packed, the rare longer ones whole.
    if (m.values.size() <= PackedMessage::kMost) {
        emit_lazy("message", [packed = PackedMessage(m), to](std::string& text, Fields& fields) {
            message_text(packed.unpack(), to, text, fields);
        });
    } else {
        emit_lazy("message", [m = std::move(m), to](std::string& text, Fields& fields) {
            message_text(m, to, text, fields);
        });
    }
}

InventoryItem* Simulation::inventory_find(int32_t inventory, const char* name) {
    if (name == nullptr) return nullptr;
    auto found = inventories_.find(inventory);
    if (found == inventories_.end()) return nullptr;
    for (InventoryItem* item : found->second)
        if (item->name != nullptr && std::strcmp(item->name, name) == 0) return item;
    return nullptr;
}

int32_t Simulation::inventory_add(int32_t inventory, InventoryItem* item) {
    auto found = inventories_.find(inventory);
    if (found == inventories_.end() || item == nullptr) return 0;
    found->second.push_back(item);
    return 1;
}

const std::vector<InventoryItem*>* Simulation::inventory(int32_t handle) const {
    auto found = inventories_.find(handle);
    return found == inventories_.end() ? nullptr : &found->second;
}

void Simulation::register_item_icon(const char* classname, const ItemIcon* icon,
                                    const char* model) {
    if (classname != nullptr) icons_[classname] = Icon{icon, model != nullptr ? model : ""};
}

// ---------------------------------------------------------------------------
// Frames

void Simulation::note_new_think(HostEntity& he) {
    const float nt = he.e.next_think;
    store_.seen_next_think(he.index) = nt;
    if (he.e.think != nullptr && nt >= 0.0f && nt < table_.time)
        log_.warn("a think of " + name_of(&he.e) + " was scheduled in the past (for " +
                  format_number(nt) + " at time " + format_number(table_.time) + ")");
}

void Simulation::scan_thinks() {
    // A held slot's next_think is the one last seen.
    store_.look_at_thinks([this](HostEntity& he) {
        if (he.e.next_think != store_.seen_next_think(he.index)) note_new_think(he);
        return false;
    });
}

void Simulation::run_think(HostEntity& he) {
    ThinkFunction think = he.e.think;
    // The think must ask again for another call.
    he.e.next_think = -1.0f;
    store_.seen_next_think(he.index) = -1.0f;  // the walk that found it due let go of it
    const int32_t solid_before = he.e.solid;
    hand(he);
    call([&] { think(&table_, &he.e); });
    if (he.kind == EntityKind::kLevel && solid_before == 0 && he.e.solid == 1 &&
        he.state == SlotState::kLive) {
        relink(he);
        emit("item", name_of(&he.e) + " is back at " + format_point(he.e.origin),
             Fields{{"item", name_of(&he.e)}, {"at", json_point(he.e.origin)}});
    }
}

void Simulation::run_thinks(float end_time) {
    // After each think every entity is looked at again (a plug-in may set any entity's
    // think): one that is not due this frame is held until its next_think changes, and
    // the walk reads one word of it.
    store_.reach_thinks(end_time);
    for (int runs = 0; runs < kThinkRunsPerFrameLimit; ++runs) {
        // One walk both scans and finds the next due think: the scan changes no think.
        HostEntity* due = nullptr;
        float due_at = 0.0f;
        store_.look_at_thinks([&](HostEntity& he) {
            const float next = he.e.next_think;
            if (next != store_.seen_next_think(he.index)) note_new_think(he);
            if (next < 0.0f || next > end_time) return true;
            if (he.e.think != nullptr && (due == nullptr || next < due_at)) {
                due = &he;
                due_at = next;
            }
            return false;
        });
        if (due == nullptr) return;  // that walk scanned every entity after the last think
        // Time never runs backwards: a think set in the past runs now (and was warned).
        table_.time = std::max(table_.time, due_at);
        run_think(*due);
    }
    scan_thinks();  // what the last think set, when the frame ran out of think runs
}

void Simulation::step() {
    ++frame_;
    const float end_time = static_cast<float>(static_cast<double>(frame_) * tick_);
    const float dt = static_cast<float>(tick_);
    relink_all();
    triggers_filed_at_ = calls_;  // every box was just filed by its solid
    run_thinks(end_time);         // ends with every think scanned
    table_.time = end_time;
    if (on_frame) {
        ++calls_;  // a hook may set any entity's solid, as a plug-in may
        on_frame(end_time);
    }
    for (Player& p : players_) control_player(p, dt);
    movers_->advance(dt);
    physics(dt);
    touch_triggers();
    movers_->touch_volumes();
    scan_thinks();
    sample_picture();
    if (on_frame_end) on_frame_end(end_time);
    store_.end_frame();
}

void Simulation::run_until(float end_time) {
    while (static_cast<float>(static_cast<double>(frame_ + 1) * tick_) <= end_time) step();
}

void Simulation::finish() {
    for (const std::string& s : used_sounds_)
        if (!precached_sounds_.count(s))
            log_.warn("sound \"" + s + "\" was played but never precached");
    for (const std::string& m : used_models_)
        if (!precached_models_.count(m))
            log_.warn("model \"" + m + "\" was set but never precached");
    store_.for_each_live([this](HostEntity& he) {
        if (he.kind != EntityKind::kPlugin) return;
        bool linked = false;
        store_.for_each_live([&](HostEntity& other) {
            if (&other == &he) return;
            if (other.e.owner == &he.e || other.e.anim_driver == &he.e) linked = true;
        });
        if (!linked)
            log_.warn(name_of(&he.e) + ", spawned by a plug-in at " + format_number(he.spawn_time) +
                      ", is still there at the end and no live entity links to it");
    });
}

}  // namespace arena
