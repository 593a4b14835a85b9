// The C slots of the HostTable. A table carries no context, so the slots
// reach the one running simulation through a module pointer.
#include <cstdarg>
#include <cstdio>

#include "sim/host_table.h"
#include "sim/simulation.h"

namespace arena {

namespace {

Simulation* g_sim = nullptr;

// Formats of the plug-ins are their own constants; the buffer only bounds them.
constexpr size_t kPrintBufferSize = 1024;

struct Printed {
    char text[kPrintBufferSize];
};

Printed format_text(const char* format, va_list args) {
    Printed p;
    std::vsnprintf(p.text, sizeof p.text, format, args);
    return p;
}

void console_print(const char* format, ...) {
    if (format == nullptr) return;
    va_list args;
    va_start(args, format);
    const Printed p = format_text(format, args);
    va_end(args);
    g_sim->console_text(p.text);
}
void precache_model(const char* path) { g_sim->precache_model(path); }
void precache_sound(const char* path) { g_sim->precache_sound(path); }
void register_function(const char* name, HostFunction f) { g_sim->register_function(name, f); }
void set_origin(Entity* e, float x, float y, float z) { g_sim->set_origin(e, x, y, z); }
void set_model(Entity* e, const char* path) { g_sim->set_model(e, path); }
void trace_line(const float* start, const float* end, int32_t mode, Entity* ignore,
                TraceResult* result) {
    g_sim->trace_line(start, end, mode, ignore, result);
}
int32_t point_contents(const float* point) { return g_sim->point_contents(point); }
void remove_entity(Entity* e) { g_sim->remove_entity(e); }
void set_size(Entity* e, float ax, float ay, float az, float bx, float by, float bz) {
    g_sim->set_size(e, ax, ay, az, bx, by, bz);
}
Entity* first_entity() { return g_sim->first_entity(); }
Entity* next_entity(Entity* e) { return g_sim->next_entity(e); }
Entity* spawn_entity() { return g_sim->spawn_entity(); }
void broadcast_print(const char* text) { g_sim->broadcast_print(text); }
void client_print(Entity* player, const char* format, ...) {
    if (format == nullptr) return;
    va_list args;
    va_start(args, format);
    const Printed p = format_text(format, args);
    va_end(args);
    g_sim->client_text(player, p.text);
}
void particles(const float*, const float*, int32_t, int32_t) {}
void sound(Entity* e, int32_t channel, const char* path, int32_t volume, float attenuation) {
    g_sim->sound(e, channel, path, volume, attenuation);
}
void write_byte(Entity* e, int32_t destination, int32_t value) {
    g_sim->write(e, destination, WriteKind::kByte, value);
}
void write_long(Entity* e, int32_t destination, int32_t value) {
    g_sim->write(e, destination, WriteKind::kLong, value);
}
void write_coord(Entity* e, int32_t destination, float value) {
    g_sim->write(e, destination, WriteKind::kCoord, value);
}
InventoryItem* inventory_find(int32_t inventory, const char* name) {
    return g_sim->inventory_find(inventory, name);
}
int32_t inventory_add(int32_t inventory, InventoryItem* item) {
    return g_sim->inventory_add(inventory, item);
}
void register_item_icon(const char* classname, const ItemIcon* icon, const char* model) {
    g_sim->register_item_icon(classname, icon, model);
}
int32_t model_frame_name(int32_t model_index, int32_t frame, char* buffer) {
    return g_sim->model_frame_name(model_index, frame, buffer);
}

}  // namespace

void host_hurt(HostTable*, Entity* self) { g_sim->on_hurt(self); }
void host_die(HostTable*, Entity* self) { g_sim->on_die(self); }
void host_creature_think(HostTable*, Entity* self) { g_sim->creature_act(self); }

HostTable make_host_table(Simulation* sim) {
    g_sim = sim;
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

void release_host_table(Simulation* sim) {
    if (g_sim == sim) g_sim = nullptr;
}

}  // namespace arena
