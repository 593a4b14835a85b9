/*
 * Plays the host's side for a plug-in under test: the static functions in Slots reach one global
 * RecordingHost, change its entities, models or inventories, and append the call to its log as
 * typed arguments and as text. Removing an entity takes two steps: the slot marks it, and
 * end_frame later moves it to a graveyard where its id can still be looked up. run_thinks_until
 * moves the clock and runs the callbacks that fall due. Helpers called by tests directly, such as
 * add_player and find_item, leave no entry in the log.
 */
#include "recording_host.h"

#include "test_table.h"

#include <strings.h>
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace testing_host {

namespace {
// The host the slots talk to, not owned here. The constructor sets it and the destructor clears
// it.
RecordingHost* g_current = nullptr;

// %g drops trailing zeros, so 1.0 is logged as "1" and 0.5 as "0.5"; expected texts in tests have
// to be written that way.
std::string format_float(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

// Text beyond 1023 characters is cut. The caller keeps charge of va_start and va_end.
std::string vformat(const char* format, va_list args) {
    char text[1024];
    std::vsnprintf(text, sizeof text, format, args);
    return text;
}

// Stores the vector as string text such as "(1 2 3)". The opening bracket matters: record uses it
// to leave the quotes off.
Arg vec_arg(const float* v) {
    Arg a;
    a.kind = Arg::kString;
    char text[128];
    std::snprintf(text, sizeof text, "(%g %g %g)", static_cast<double>(v[0]),
                  static_cast<double>(v[1]), static_cast<double>(v[2]));
    a.s = text;
    return a;
}
}  // namespace

Arg int_arg(int64_t v) {
    Arg a;
    a.kind = Arg::kInt;
    a.i = v;
    return a;
}
Arg float_arg(double v) {
    Arg a;
    a.kind = Arg::kFloat;
    a.f = v;
    return a;
}
// Null gets its own kind, so the log tells a null pointer from an empty string. Other text is
// copied and stays readable after the caller's buffer is gone.
Arg string_arg(const char* s) {
    Arg a;
    if (s == nullptr) {
        a.kind = Arg::kNull;
        return a;
    }
    a.kind = Arg::kString;
    a.s = s;
    return a;
}

RecordingHost* RecordingHost::current() { return g_current; }

// The C slots find the host through the one current instance: a HostTable
// carries no context pointer.
struct Slots {
    // Dereferences the pointer unchecked, so a host must be alive whenever a slot is called.
    static RecordingHost& h() { return *g_current; }

    static void ConsolePrint(const char* format, ...) {
        va_list args;
        va_start(args, format);
        std::string text = vformat(format, args);
        va_end(args);
        // Both forms are kept: args[0] is the format and args[1] the finished text. Tests that
        // check wording read the second.
        h().record("host_ConsolePrint", {string_arg(format), string_arg(text.c_str())});
    }
    static void PrecacheModel(const char* path) {
        h().record("host_PrecacheModel", {string_arg(path)});
    }
    static void PrecacheSound(const char* path) {
        h().record("host_PrecacheSound", {string_arg(path)});
    }
    static void RegisterFunction(const char* name, HostFunction function) {
        // Tests call the plug-in's commands through this map. A name registered again replaces the
        // earlier function.
        h().functions[name] = function;
        h().record("host_RegisterFunction", {string_arg(name)});
    }
    static void SetOrigin(Entity* e, float x, float y, float z) {
        e->origin[0] = x;
        e->origin[1] = y;
        e->origin[2] = z;
        // The absolute box follows the origin: with origin 64 and mins -16, absmin becomes 48.
        // SetSize does the same sum, so the two slots may be called in either order.
        for (int i = 0; i < 3; ++i) {
            e->absmin[i] = e->origin[i] + e->mins[i];
            e->absmax[i] = e->origin[i] + e->maxs[i];
        }
        h().record("host_SetOrigin", {h().entity_arg(e), float_arg(x), float_arg(y), float_arg(z)});
    }
    static void SetModel(Entity* e, const char* path) {
        RecordingHost& host = h();
        // Index 0 stands for no model. A null path leaves it at 0, and a path seen before gets its
        // old index back.
        int32_t index = 0;
        if (path != nullptr) {
            for (const auto& [i, p] : host.model_paths)
                if (p == path) index = i;
            if (index == 0) {
                index = host.next_model_index_++;
                host.model_paths[index] = path;
            }
        }
        // The entity keeps the caller's pointer, while model_paths holds a copy, so the path must
        // stay alive as long as the entity's model is read.
        e->model = path;
        e->model_index = index;
        host.record("host_SetModel", {host.entity_arg(e), string_arg(path)});
    }
    static void TraceLine(const float* start, const float* end, int32_t mode, Entity* ignore,
                          TraceResult* result) {
        RecordingHost& host = h();
        // Logged before the answer is worked out, so slot calls made from inside trace_fn come
        // after this one.
        host.record("host_TraceLine",
                    {vec_arg(start), vec_arg(end), int_arg(mode), host.entity_arg(ignore)});
        if (!host.trace_answers.empty()) {
            *result = host.trace_answers.front();
            host.trace_answers.pop_front();
        } else if (host.trace_fn) {
            host.trace_fn(start, end, mode, ignore, result);
        } else {
            *result = RecordingHost::miss(end);
        }
    }
    static int32_t PointContents(const float* point) {
        RecordingHost& host = h();
        host.record("host_PointContents", {vec_arg(point)});
        return host.contents_fn ? host.contents_fn(point) : -1;
    }
    static void RemoveEntity(Entity* e) {
        RecordingHost& host = h();
        host.record("host_RemoveEntity", {host.entity_arg(e)});
        // Just a mark: the entity stays in the list until end_frame, and pointers to it stay
        // valid. A null or unknown entity is logged and otherwise ignored.
        if (HostEntity* he = host.find(e)) he->removed = true;
    }
    static void SetSize(Entity* e, float ax, float ay, float az, float bx, float by, float bz) {
        vec3_store(e->mins, ax, ay, az);
        vec3_store(e->maxs, bx, by, bz);
        for (int i = 0; i < 3; ++i) {
            e->absmin[i] = e->origin[i] + e->mins[i];
            e->absmax[i] = e->origin[i] + e->maxs[i];
        }
        h().record("host_SetSize", {h().entity_arg(e), float_arg(ax), float_arg(ay), float_arg(az),
                                    float_arg(bx), float_arg(by), float_arg(bz)});
    }
    static void vec3_store(float* v, float x, float y, float z) {
        v[0] = x;
        v[1] = y;
        v[2] = z;
    }
    static Entity* FirstEntity() {
        RecordingHost& host = h();
        host.record("host_FirstEntity", {});
        // This is the world unless it was removed and swept, because the constructor adds it
        // first. Marked entities are still handed out until end_frame.
        return host.entities_.empty() ? nullptr : &host.entities_.front()->e;
    }
    static Entity* NextEntity(Entity* e) {
        RecordingHost& host = h();
        host.record("host_NextEntity", {host.entity_arg(e)});
        // Removed entities stay in the list until the frame ends, so the
        // successor of one just removed is still known.
        for (size_t i = 0; i < host.entities_.size(); ++i)
            if (&host.entities_[i]->e == e)
                return i + 1 < host.entities_.size() ? &host.entities_[i + 1]->e : nullptr;
        // A pointer that is not in the list, such as null or an entity already in the graveyard,
        // ends the walk.
        return nullptr;
    }
    static Entity* SpawnEntity() {
        RecordingHost& host = h();
        // A scripted failure uses up one count but no id, so the next entity that does spawn gets
        // the id this one would have had.
        if (host.spawn_failures > 0) {
            --host.spawn_failures;
            host.record("host_SpawnEntity", {string_arg(nullptr)});
            return nullptr;
        }
        HostEntity* he = host.new_entity();
        // spawned() recognises entities by this empty classname, so one drops out of its result
        // once the plug-in names it.
        he->e.classname = "";
        host.record("host_SpawnEntity", {host.entity_arg(&he->e)});
        return &he->e;
    }
    static void BroadcastPrint(const char* text) {
        h().record("host_BroadcastPrint", {string_arg(text)});
    }
    static void ClientPrint(Entity* player, const char* format, ...) {
        va_list args;
        va_start(args, format);
        std::string text = vformat(format, args);
        va_end(args);
        h().record("host_ClientPrint",
                   {h().entity_arg(player), string_arg(format), string_arg(text.c_str())});
    }
    static void Particles(const float* point, const float* direction, int32_t kind, int32_t count) {
        h().record("host_Particles",
                   {vec_arg(point), vec_arg(direction), int_arg(kind), int_arg(count)});
    }
    static void Sound(Entity* e, int32_t channel, const char* path, int32_t volume,
                      float attenuation) {
        h().record("host_Sound", {h().entity_arg(e), int_arg(channel), string_arg(path),
                                  int_arg(volume), float_arg(attenuation)});
    }
    static void WriteByte(Entity* e, int32_t destination, int32_t value) {
        h().record("host_WriteByte", {h().entity_arg(e), int_arg(destination), int_arg(value)});
    }
    static void WriteLong(Entity* e, int32_t destination, int32_t value) {
        h().record("host_WriteLong", {h().entity_arg(e), int_arg(destination), int_arg(value)});
    }
    static void WriteCoord(Entity* e, int32_t destination, float value) {
        h().record("host_WriteCoord", {h().entity_arg(e), int_arg(destination), float_arg(value)});
    }
    static InventoryItem* InventoryFind(int32_t inventory, const char* name) {
        RecordingHost& host = h();
        host.record("host_InventoryFind", {int_arg(inventory), string_arg(name)});
        // The compare is case-sensitive and the first match wins. Looking up an unknown handle
        // creates an empty inventory for it.
        for (InventoryItem* item : host.inventories[inventory])
            if (item->name != nullptr && name != nullptr && std::strcmp(item->name, name) == 0)
                return item;
        return nullptr;
    }
    static int32_t InventoryAdd(int32_t inventory, InventoryItem* item) {
        RecordingHost& host = h();
        host.record("host_InventoryAdd",
                    {int_arg(inventory), string_arg(item ? item->name : nullptr)});
        // A refused item stays with the caller. It is not stored, so the destructor will not free
        // it.
        if (host.inventory_refuses) return 0;
        // From here the item belongs to the host. The destructor releases it and its name with
        // std::free, so both must be separate malloc-style allocations.
        host.inventories[inventory].push_back(item);
        return 1;
    }
    static void RegisterItemIcon(const char* classname, const ItemIcon* icon, const char* model) {
        // The classname and model are copied into strings and must not be null; the icon is kept
        // as a bare pointer.
        h().icons.push_back({classname, icon, model});
        h().record("host_RegisterItemIcon", {string_arg(classname), string_arg(model)});
    }
    static int32_t ModelFrameName(int32_t model_index, int32_t frame, char* buffer) {
        RecordingHost& host = h();
        host.record("host_ModelFrameName", {int_arg(model_index), int_arg(frame)});
        auto path = host.model_paths.find(model_index);
        // An unknown model, a model without listed names and a frame out of range all return 0 and
        // leave the buffer alone. With five names, frames 0 to 4 succeed and 5 returns 0, which is
        // how a caller finds the end.
        if (path == host.model_paths.end()) return 0;
        auto frames = host.model_frames.find(path->second);
        if (frames == host.model_frames.end() || frame < 0 ||
            static_cast<size_t>(frame) >= frames->second.size())
            return 0;
        const std::string& name = frames->second[static_cast<size_t>(frame)];
        if (host.frame_names_unterminated) {
            // Filling with 'x' first leaves no zero byte after a short name, so a reader has to
            // stop at kFrameNameBufferSize by itself.
            std::memset(buffer, 'x', kFrameNameBufferSize);
            std::memcpy(buffer, name.data(), std::min<size_t>(name.size(), kFrameNameBufferSize));
        } else {
            std::snprintf(buffer, kFrameNameBufferSize, "%s", name.c_str());
        }
        return 1;
    }
};

RecordingHost::RecordingHost() {
    // The newest host takes over the slots.
    g_current = this;
    table = make_table<Slots>();

    // Must be the first entity made: ids count from 0 and world() returns the front of the list.
    HostEntity* w = new_entity();
    w->e.classname = "worldspawn";
    w->e.solid = 4;
}

RecordingHost::~RecordingHost() {
    // The host owns every item it accepted, and with it the item's name.
    for (auto& [handle, items] : inventories)
        for (InventoryItem* item : items) {
            // The name goes first, since it is reached through the item.
            std::free(item->name);
            std::free(item);
        }
    // Checked so that destroying an older host does not cut off a newer one.
    if (g_current == this) g_current = nullptr;
}

// Ids follow creation order and are not reused. Each entity has its own heap block, so Entity
// pointers stay valid while the list grows.
HostEntity* RecordingHost::new_entity() {
    auto he = std::make_unique<HostEntity>();
    he->id = next_id_++;
    he->e.gravity = 1.0f;
    HostEntity* raw = he.get();
    entities_.push_back(std::move(he));
    return raw;
}

HostEntity* RecordingHost::find(const Entity* e) const {
    for (const auto& he : entities_)
        if (&he->e == e) return he.get();
    // Swept entities are searched too, so a pointer kept by a test or plug-in still yields its id.
    for (const auto& he : graveyard_)
        if (&he->e == e) return he.get();
    return nullptr;
}

Entity* RecordingHost::add_entity(const char* classname) {
    HostEntity* he = new_entity();
    // The pointer is stored as given, so the text must outlive the entity.
    he->e.classname = classname;
    return &he->e;
}

Entity* RecordingHost::add_player(const char* netname) {
    HostEntity* he = new_entity();
    Entity& e = he->e;
    e.classname = "player";
    e.netname = netname;
    e.flags = 8;
    e.health = 100.0f;
    e.takes_damage = 2.0f;
    e.solid = 3;
    // A fresh handle for each player, counting from 1, keeps one player's items out of another's
    // inventory.
    e.inventory = next_inventory_++;
    // Points into the same HostEntity, so the client record lives exactly as long as the player.
    e.client = &he->client_record;
    e.mins[0] = e.mins[1] = -16.0f;
    e.mins[2] = -24.0f;
    e.maxs[0] = e.maxs[1] = 16.0f;
    e.maxs[2] = 32.0f;
    // Worked out here rather than through SetSize, which would add a call to the log.
    for (int i = 0; i < 3; ++i) {
        e.absmin[i] = e.origin[i] + e.mins[i];
        e.absmax[i] = e.origin[i] + e.maxs[i];
    }
    return &e;
}

int RecordingHost::id_of(const Entity* e) const {
    const HostEntity* he = find(e);
    // Null or an entity of another host gives -1, which text_of turns into "e-1".
    return he ? he->id : -1;
}

std::string RecordingHost::text_of(const Entity* e) const {
    char text[16];
    std::snprintf(text, sizeof text, "e%d", id_of(e));
    return text;
}

bool RecordingHost::is_removed(const Entity* e) const {
    const HostEntity* he = find(e);
    // An entity this host does not know counts as removed.
    return he == nullptr || he->removed;
}

std::vector<Entity*> RecordingHost::spawned() const {
    std::vector<Entity*> out;
    for (const auto& he : entities_)
        if (!he->removed && he->e.classname != nullptr && he->e.classname[0] == '\0' && he->id != 0)
            out.push_back(&he->e);
    return out;
}

void RecordingHost::end_frame() {
    for (auto it = entities_.begin(); it != entities_.end();) {
        if ((*it)->removed) {
            // Moved rather than destroyed: the memory is kept until the host goes, so find and
            // is_removed still work on old pointers.
            graveyard_.push_back(std::move(*it));
            it = entities_.erase(it);
        } else {
            ++it;
        }
    }
}

// Picks the earliest due think, runs it, then searches again, because a callback may spawn, remove
// or reschedule entities. With until at 2.2, a think at 2.1 that re-arms for 2.2 therefore runs
// twice in one call. A think that re-arms itself has to move forward in time, or the loop does not
// end.
void RecordingHost::run_thinks_until(float until) {
    for (;;) {
        Entity* due = nullptr;
        for (const auto& he : entities_) {
            Entity& e = he->e;
            // A negative next_think means not scheduled.
            if (he->removed || e.think == nullptr || e.next_think < 0.0f || e.next_think > until)
                continue;
            // The strict compare lets the entity created first win when two are due at the same
            // time.
            if (due == nullptr || e.next_think < due->next_think) due = &e;
        }
        if (due == nullptr) break;
        // Set before the callback, which may compute its next time from the clock.
        table.time = due->next_think;
        ThinkFunction think = due->think;
        // A think runs once per scheduling; the callback re-arms itself if needed.
        due->next_think = -1.0f;
        // next_think has to be cleared before this call, or a time set by the callback would be
        // overwritten.
        think(&table, due);
        end_frame();
    }
    // The clock ends at the requested time even when nothing was due.
    table.time = until;
}

std::vector<Call> RecordingHost::calls_named(const std::string& slot) const {
    std::vector<Call> out;
    for (const Call& c : calls)
        if (c.slot == slot) out.push_back(c);
    return out;
}

std::vector<std::string> RecordingHost::texts_of(const std::string& slot) const {
    std::vector<std::string> out;
    for (const Call& c : calls)
        if (c.slot == slot) out.push_back(c.text);
    return out;
}

InventoryItem* RecordingHost::find_item(const Entity* player, const char* name) {
    // Unlike the InventoryFind slot this logs nothing, so a test can look without disturbing the
    // calls it checks. Stored names must not be null here.
    for (InventoryItem* item : inventories[player->inventory])
        if (std::strcmp(item->name, name) == 0) return item;
    return nullptr;
}

TraceResult RecordingHost::hit(Entity* hit, const float end[3], float fraction) {
    // Fields not set below stay zero; a test that needs them fills them in on the returned value.
    TraceResult r{};
    r.fraction = fraction;
    for (int i = 0; i < 3; ++i) r.end_position[i] = end[i];
    r.hit_entity = hit;
    return r;
}

TraceResult RecordingHost::miss(const float end[3]) {
    TraceResult r{};
    // A full fraction, the end point reached and a null hit entity together make a miss.
    r.fraction = 1.0f;
    for (int i = 0; i < 3; ++i) r.end_position[i] = end[i];
    return r;
}

Arg RecordingHost::entity_arg(const Entity* e) const {
    Arg a;
    if (e == nullptr) {
        a.kind = Arg::kNull;
        return a;
    }
    a.kind = Arg::kEntity;
    a.p = e;
    // The id is stored along with the pointer, so writing the text needs no second lookup.
    a.i = id_of(e);
    return a;
}

void RecordingHost::record(const std::string& slot, std::vector<Arg> args) {
    std::string text = slot + "(";
    for (size_t i = 0; i < args.size(); ++i) {
        if (i) text += ", ";
        const Arg& a = args[i];
        switch (a.kind) {
            case Arg::kInt:
                text += std::to_string(a.i);
                break;
            case Arg::kFloat:
                text += format_float(a.f);
                break;
            case Arg::kString:
                // Vectors arrive as bracketed strings and are written bare. An ordinary string
                // that starts with a bracket loses its quotes as well.
                if (!a.s.empty() && a.s[0] == '(') {
                    text += a.s;
                } else {
                    text += '"';
                    text += a.s;
                    text += '"';
                }
                break;
            case Arg::kNull:
                text += "null";
                break;
            case Arg::kEntity:
                text += "e" + std::to_string(a.i);
                break;
            case Arg::kPointer:
                text += "ptr";
                break;
        }
    }
    text += ")";
    // The text is finished before args is moved away, since the loop reads from it.
    calls.push_back({slot, std::move(args), std::move(text)});
}

}  // namespace testing_host
