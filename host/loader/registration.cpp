/*
 * Runs a plug-in's query, load and level-start functions against a host table that only takes
 * notes. The slots are static functions that reach the current record through one module pointer,
 * which is set just before the plug-in is called and cleared right after. Captures therefore have
 * to run one at a time, on one thread. The outer function loads the libraries first and then
 * captures each in turn, keeping both lists in step by index.
 */
#include "loader/registration.h"

#include <cstdarg>
#include <cstdio>

#include "host_slots.h"
#include "loader/install_paths.h"

namespace arena {
namespace {

// Host slots take no context argument, so the capture in progress is module state.
Registration* g_capture = nullptr;

std::string text_of(const char* s) { return s ? s : kNullText; }

// Slots of the capture table: registrations are kept, the rest answer as an
// empty world does, since nothing exists while a plug-in loads.
struct CaptureSlots {
    static void ConsolePrint(const char* format, ...) {
        if (!g_capture || !format) return;
        // vsnprintf cuts what does not fit: a longer message is recorded as its first 511
        // characters and the closing zero.
        char line[512];
        va_list args;
        va_start(args, format);
        std::vsnprintf(line, sizeof line, format, args);
        va_end(args);
        g_capture->console.push_back(line);
    }
    static void PrecacheModel(const char* path) {
        if (g_capture) g_capture->models.push_back(text_of(path));
    }
    static void PrecacheSound(const char* path) {
        if (g_capture) g_capture->sounds.push_back(text_of(path));
    }
    static void RegisterFunction(const char* name, HostFunction function) {
        if (g_capture) g_capture->functions.push_back({text_of(name), function});
    }
    static void RegisterItemIcon(const char* classname, const ItemIcon* icon,
                                 const char* model_path) {
        // Only the icon's address is kept, while both names are copied into strings.
        if (g_capture) g_capture->icons.push_back({text_of(classname), text_of(model_path), icon});
    }

    static void SetOrigin(Entity*, float, float, float) {}
    static void SetModel(Entity*, const char*) {}
    static void TraceLine(const float*, const float* end, int32_t, Entity*, TraceResult* result) {
        if (!result) return;
        *result = TraceResult{};
        // Reports a trace that met nothing: the whole way was covered, so the end position is the
        // requested end. With a null end it stays at its zero default.
        result->fraction = 1.0f;
        if (end) {
            for (int i = 0; i < 3; ++i) result->end_position[i] = end[i];
        }
    }
    static int32_t PointContents(const float*) { return -1; }
    static void RemoveEntity(Entity*) {}
    static void SetSize(Entity*, float, float, float, float, float, float) {}
    // Null at once ends a walk over the entities before its first step.
    static Entity* FirstEntity() { return nullptr; }
    static Entity* NextEntity(Entity*) { return nullptr; }
    static Entity* SpawnEntity() { return nullptr; }
    static void BroadcastPrint(const char*) {}
    static void ClientPrint(Entity*, const char*, ...) {}
    static void Particles(const float*, const float*, int32_t, int32_t) {}
    static void Sound(Entity*, int32_t, const char*, int32_t, float) {}
    static void WriteByte(Entity*, int32_t, int32_t) {}
    static void WriteLong(Entity*, int32_t, int32_t) {}
    static void WriteCoord(Entity*, int32_t, float) {}
    static InventoryItem* InventoryFind(int32_t, const char*) { return nullptr; }
    static int32_t InventoryAdd(int32_t, InventoryItem*) { return 0; }
    static int32_t ModelFrameName(int32_t, int32_t, char*) { return 0; }
};

HostTable capture_table() {
    HostTable t{};
    frame::install_slots<CaptureSlots>(t);
    return t;
}

}  // namespace

Registration capture_registration(const Plugin& plugin) {
    Registration r;
    HostTable table = capture_table();
    // Set before the query, so that even output printed there is recorded.
    g_capture = &r;
    r.definitions = plugin.query();
    r.load_result = plugin.load(&table);
    plugin.load_level(&table);
    // From here on the recording slots ignore calls; without this the pointer would refer to a
    // local record that is gone after the return.
    g_capture = nullptr;
    return r;
}

RegisteredPlugins load_and_register(const std::vector<std::string>& paths_or_dirs) {
    RegisteredPlugins out;
    // Only an empty argument list selects the default folder; a path that fails to load is
    // reported and not replaced by it.
    LoadResult loaded = load_plugins(
        paths_or_dirs.empty() ? std::vector<std::string>{default_plugin_dir()} : paths_or_dirs);
    out.plugins = std::move(loaded.plugins);
    out.errors = std::move(loaded.errors);
    // Runs after the plug-ins have reached their final place, and adds one registration for each,
    // so equal indexes belong together.
    for (const Plugin& p : out.plugins) out.registrations.push_back(capture_registration(p));
    return out;
}

}  // namespace arena
