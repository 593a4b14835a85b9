// The C slots of the HostTable. A table carries no context, so the slots
// reach the one running simulation through a module pointer.
#include <cstdarg>
#include <cstdio>

#include "host_slots.h"
#include "sim/host_table.h"
#include "sim/simulation.h"

namespace arena {

namespace {

// Set by make_host_table and cleared by release_host_table. The slots use it without a null check,
// so a table may be called only while its simulation is bound.
Simulation* g_sim = nullptr;

// Formats of the plug-ins are their own constants; the buffer only bounds them.
constexpr size_t kPrintBufferSize = 1024;

// A bare array cannot be returned by value; inside a struct it can, so each print has its own
// buffer and nested prints do not overwrite each other.
struct Printed {
    char text[kPrintBufferSize];
};

// Writes at most 1023 characters and the terminator; longer text is cut. The list is used up here,
// and the caller still has to end it.
Printed format_text(const char* format, va_list args) {
    Printed p;
    std::vsnprintf(p.text, sizeof p.text, format, args);
    return p;
}

// Static members have no hidden `this`, so their addresses fit plain C function pointers.
struct SimSlots {
    static void ConsolePrint(const char* format, ...) {
        // vsnprintf needs a real format, so a null one prints nothing.
        if (format == nullptr) return;
        va_list args;
        va_start(args, format);
        // The arguments are read once and the list ended before the simulation is entered, which
        // gets finished text and no varargs.
        const Printed p = format_text(format, args);
        va_end(args);
        g_sim->console_text(p.text);
    }
    static void PrecacheModel(const char* path) { g_sim->precache_model(path); }
    static void PrecacheSound(const char* path) { g_sim->precache_sound(path); }
    static void RegisterFunction(const char* name, HostFunction f) {
        g_sim->register_function(name, f);
    }
    static void SetOrigin(Entity* e, float x, float y, float z) { g_sim->set_origin(e, x, y, z); }
    static void SetModel(Entity* e, const char* path) { g_sim->set_model(e, path); }
    static void TraceLine(const float* start, const float* end, int32_t mode, Entity* ignore,
                          TraceResult* result) {
        g_sim->trace_line(start, end, mode, ignore, result);
    }
    static int32_t PointContents(const float* point) { return g_sim->point_contents(point); }
    static void RemoveEntity(Entity* e) { g_sim->remove_entity(e); }
    static void SetSize(Entity* e, float ax, float ay, float az, float bx, float by, float bz) {
        g_sim->set_size(e, ax, ay, az, bx, by, bz);
    }
    static Entity* FirstEntity() { return g_sim->first_entity(); }
    static Entity* NextEntity(Entity* e) { return g_sim->next_entity(e); }
    static Entity* SpawnEntity() { return g_sim->spawn_entity(); }
    static void BroadcastPrint(const char* text) { g_sim->broadcast_print(text); }
    static void ClientPrint(Entity* player, const char* format, ...) {
        if (format == nullptr) return;
        va_list args;
        va_start(args, format);
        const Printed p = format_text(format, args);
        va_end(args);
        g_sim->client_text(player, p.text);
    }
    // Accepted and dropped: nothing reaches the simulation.
    static void Particles(const float*, const float*, int32_t, int32_t) {}
    static void Sound(Entity* e, int32_t channel, const char* path, int32_t volume,
                      float attenuation) {
        g_sim->sound(e, channel, path, volume, attenuation);
    }
    // The three write slots share one write(), and the kind tells it how the value was meant. The
    // value is passed on whole, not cut to a byte here.
    static void WriteByte(Entity* e, int32_t destination, int32_t value) {
        g_sim->write(e, destination, WriteKind::kByte, value);
    }
    static void WriteLong(Entity* e, int32_t destination, int32_t value) {
        g_sim->write(e, destination, WriteKind::kLong, value);
    }
    static void WriteCoord(Entity* e, int32_t destination, float value) {
        g_sim->write(e, destination, WriteKind::kCoord, value);
    }
    static InventoryItem* InventoryFind(int32_t inventory, const char* name) {
        return g_sim->inventory_find(inventory, name);
    }
    static int32_t InventoryAdd(int32_t inventory, InventoryItem* item) {
        return g_sim->inventory_add(inventory, item);
    }
    static void RegisterItemIcon(const char* classname, const ItemIcon* icon, const char* model) {
        g_sim->register_item_icon(classname, icon, model);
    }
    // The buffer comes without a size, so the plug-in must bring enough room for the name.
    static int32_t ModelFrameName(int32_t model_index, int32_t frame, char* buffer) {
        return g_sim->model_frame_name(model_index, frame, buffer);
    }
};

}  // namespace

// These callbacks ignore the table they are given and, like the slots, go to the bound simulation.
void host_hurt(HostTable*, Entity* self) { g_sim->on_hurt(self); }
void host_die(HostTable*, Entity* self) { g_sim->on_die(self); }
void host_creature_think(HostTable*, Entity* self) { g_sim->creature_act(self); }

HostTable make_host_table(Simulation* sim) {
    // The slots read this pointer at each call, so binding a second simulation also redirects
    // tables made earlier.
    g_sim = sim;
    HostTable t{};
    frame::install_slots<SimSlots>(t);
    return t;
}

void release_host_table(Simulation* sim) {
    // If B was bound after A, releasing A leaves B in place.
    if (g_sim == sim) g_sim = nullptr;
}

}  // namespace arena
