// The quarnel under the fuzz host: its three spawn exports, eight-word items.
#include "event_driver.h"
#include "quarnel.h"

extern "C" void weapon_quarnel(HostTable* host, Entity* entity);
extern "C" void ammo_pulse(HostTable* host, Entity* entity);
extern "C" void ammo_cordite(HostTable* host, Entity* entity);

namespace {
const fuzzing::SpawnExport kSpawns[] = {
    {"weapon_quarnel", weapon_quarnel}, {"ammo_pulse", ammo_pulse}, {"ammo_cordite", ammo_cordite}};
// Frame ranges persist between selects; each input starts from load time.
void reset() {
    for (frame::FrameRange& range : quarnel::g_anims) range = {};
}
}  // namespace

const fuzzing::Target fuzzing::kTarget = {kSpawns, 3, true, reset};
