// The flight records the plug-in owns. The explosion frees a grenade's record;
// a level that ends, or a library unloaded, while grenades fly takes the
// grenades but not their records, so the plug-in keeps every record linked
// and frees the stranded ones at the next level start and the rest at unload.
#include <cstddef>
#include <new>

#include "alloc.h"
#include "cordite.h"

namespace quarnel {

namespace {

// Newest first. Constant-initialised, so it is ready before any load-time
// code runs; its destructor runs when the library is unloaded.
struct OwnedFlights {
    CorditeFlight* newest = nullptr;
    std::size_t count = 0;

    void link(CorditeFlight* f) {
        f->older = newest;
        if (newest != nullptr) newest->newer = f;
        newest = f;
        ++count;
    }
    void unlink(CorditeFlight* f) {
        if (f->newer != nullptr) f->newer->older = f->older;
        if (f->older != nullptr) f->older->newer = f->newer;
        if (newest == f) newest = f->older;
        --count;
    }
    ~OwnedFlights() {
        while (newest != nullptr) release_flight(newest);
    }
};

OwnedFlights g_owned;

CorditeFlight* owned_record(void* record) {
    for (CorditeFlight* f = g_owned.newest; f != nullptr; f = f->older)
        if (f == record) return f;
    return nullptr;
}

}  // namespace

CorditeFlight* new_flight() {
    void* memory = frame::allocate_zeroed(sizeof(CorditeFlight));
    if (memory == nullptr) return nullptr;
    auto* flight = new (memory) CorditeFlight{};
    g_owned.link(flight);
    return flight;
}

void release_flight(CorditeFlight* flight) {
    g_owned.unlink(flight);
    flight->~CorditeFlight();
    frame::release(flight);
}

void release_stranded_flights(HostTable* host) {
    if (g_owned.newest == nullptr) return;
    for (CorditeFlight* f = g_owned.newest; f != nullptr; f = f->older) f->grenade_seen = false;
    // Only compared, never followed: a `client` may be a host's client record.
    for (Entity* e = host->host_FirstEntity(); e != nullptr; e = host->host_NextEntity(e))
        if (e->client != nullptr)
            if (CorditeFlight* f = owned_record(e->client)) f->grenade_seen = true;
    for (CorditeFlight* f = g_owned.newest; f != nullptr;) {
        CorditeFlight* older = f->older;
        if (!f->grenade_seen) release_flight(f);
        f = older;
    }
}

std::size_t flights_owned() { return g_owned.count; }

}  // namespace quarnel
