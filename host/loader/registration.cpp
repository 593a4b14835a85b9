#include "loader/registration.h"

#include <cstdarg>
#include <cstdio>

namespace arena {
namespace {

// Host slots take no context argument, so the capture in progress is module state.
Registration* g_capture = nullptr;

std::string text_of(const char* s) { return s ? s : kNullText; }

void console_print(const char* format, ...) {
    if (!g_capture || !format) return;
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    g_capture->console.push_back(line);
}

void precache_model(const char* path) {
    if (g_capture) g_capture->models.push_back(text_of(path));
}

void precache_sound(const char* path) {
    if (g_capture) g_capture->sounds.push_back(text_of(path));
}

void register_function(const char* name, HostFunction function) {
    if (g_capture) g_capture->functions.push_back({text_of(name), function});
}

void register_item_icon(const char* classname, const ItemIcon* icon, const char* model_path) {
    if (g_capture) g_capture->icons.push_back({text_of(classname), text_of(model_path), icon});
}

// Nothing exists while a plug-in loads: no entities, no clients, an empty world.
void set_origin(Entity*, float, float, float) {}
void set_model(Entity*, const char*) {}
void trace_line(const float*, const float* end, int32_t, Entity*, TraceResult* result) {
    if (!result) return;
    *result = TraceResult{};
    result->fraction = 1.0f;
    if (end) {
        for (int i = 0; i < 3; ++i) result->end_position[i] = end[i];
    }
}
int32_t point_contents(const float*) { return -1; }
void remove_entity(Entity*) {}
void set_size(Entity*, float, float, float, float, float, float) {}
Entity* first_entity() { return nullptr; }
Entity* next_entity(Entity*) { return nullptr; }
Entity* spawn_entity() { return nullptr; }
void broadcast_print(const char*) {}
void client_print(Entity*, const char*, ...) {}
void particles(const float*, const float*, int32_t, int32_t) {}
void sound(Entity*, int32_t, const char*, int32_t, float) {}
void write_byte(Entity*, int32_t, int32_t) {}
void write_long(Entity*, int32_t, int32_t) {}
void write_coord(Entity*, int32_t, float) {}
InventoryItem* inventory_find(int32_t, const char*) { return nullptr; }
int32_t inventory_add(int32_t, InventoryItem*) { return 0; }
int32_t model_frame_name(int32_t, int32_t, char*) { return 0; }

HostTable capture_table() {
    HostTable t{};
    t.host_ConsolePrint = console_print;
    t.host_PrecacheModel = precache_model;
    t.host_PrecacheSound = precache_sound;
    t.host_RegisterFunction = register_function;
    t.host_SetOrigin = set_origin;
    t.host_SetModel = set_model;
    t.host_TraceLine = trace_line;
    t.host_PointContents = point_contents;
    t.host_RemoveEntity = remove_entity;
    t.host_SetSize = set_size;
    t.host_FirstEntity = first_entity;
    t.host_NextEntity = next_entity;
    t.host_SpawnEntity = spawn_entity;
    t.host_BroadcastPrint = broadcast_print;
    t.host_ClientPrint = client_print;
    t.host_Particles = particles;
    t.host_Sound = sound;
    t.host_WriteByte = write_byte;
    t.host_WriteLong = write_long;
    t.host_WriteCoord = write_coord;
    t.host_InventoryFind = inventory_find;
    t.host_InventoryAdd = inventory_add;
    t.host_RegisterItemIcon = register_item_icon;
    t.host_ModelFrameName = model_frame_name;
    return t;
}

}  // namespace

Registration capture_registration(const Plugin& plugin) {
    Registration r;
    HostTable table = capture_table();
    g_capture = &r;
    r.definitions = plugin.query();
    r.load_result = plugin.load(&table);
    plugin.load_level(&table);
    g_capture = nullptr;
    return r;
}

RegisteredPlugins load_and_register(const std::vector<std::string>& paths_or_dirs) {
    RegisteredPlugins out;
    LoadResult loaded = load_plugins(
        paths_or_dirs.empty() ? std::vector<std::string>{WEAPONS_PLUGIN_DIR} : paths_or_dirs);
    out.plugins = std::move(loaded.plugins);
    out.errors = std::move(loaded.errors);
    for (const Plugin& p : out.plugins) out.registrations.push_back(capture_registration(p));
    return out;
}

}  // namespace arena
