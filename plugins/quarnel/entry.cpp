// The quarnel's exports: version, editor definitions, load and level start.
#include "cordite.h"
#include "icon.h"
#include "plugin_entry.h"
#include "quarnel.h"

namespace quarnel {

Names g_names;
frame::FrameRange g_anims[kQuarnelAnimCount];

namespace {

constexpr const char* kDefinitions[] = {
    FRAME_EDITOR_DEFINITION("weapon_quarnel"),
    "rem",
    "Quarnel",
    "rem",
    "Impact damage:(5pts per round 4 rounds per fire) 20 pts ",
    FRAME_EDITOR_DEFINITION("ammo_cordite"),
    "rem",
    "5 cordite grenades.",
    FRAME_EDITOR_DEFINITION("ammo_pulse"),
    "rem",
    "50 pulse bullets.",
    nullptr,
};

constexpr const char* kLevelSounds[] = {
    "weapons\\quarnel\\pulsefire2.wav",
    "weapons\\quarnel\\corditefire.wav",
    "weapons\\quarnel\\corditebounce2.wav",
    "weapons\\quarnel\\corditebounce3.wav",
    "weapons\\quarnel\\corditebounce4.wav",
    "weapons\\quarnel\\corditebounce5.wav",
    "weapons\\quarnel\\corditebounce6.wav",
    "weapons\\quarnel\\corditeexplode.wav",
    "weapons\\quarnel\\pulsechange1.wav",
    "weapons\\quarnel\\pulsechange2.wav",
    kPickupSound,
    "shared\\bloop4.wav",
    nullptr,
};
constexpr const char* kLevelModels[] = {"models\\grenade.mdl", kViewModel, nullptr};

// Icons go out in this order, all with the view model's path.
constexpr const char* kIconClassnames[] = {kWeaponClassname, kPulseClassname, kCorditeClassname};

}  // namespace

}  // namespace quarnel

using namespace quarnel;

FRAME_EXPORT int32_t dll_Version(void) { return kInterfaceVersion; }

FRAME_EXPORT const char* const* dll_Query(void) { return kDefinitions; }

FRAME_EXPORT int32_t dll_Load(HostTable* host) {
    g_names.pulse_classname = kPulseClassname;
    g_names.cordite_classname = kCorditeClassname;
    g_names.weapon_classname = kWeaponClassname;
    g_names.display_name = kDisplayName;
    host->host_RegisterFunction(kSelectCommand, select_quarnel);
    host->host_RegisterFunction(kWeaponClassname, give_weapon_command);
    for (const char* classname : kIconClassnames)
        host->host_RegisterItemIcon(classname, &frame::kItemIcon, kViewModel);
    // The host does not rely on this value; 744 matches the other plug-ins.
    return kInterfaceVersion;
}

FRAME_EXPORT void dll_LoadLevel(HostTable* host) {
    // Grenades still in flight when the last level ended went with it.
    release_stranded_flights(host);
    frame::precache(host, kLevelSounds, kLevelModels);
}

FRAME_EXPORT void weapon_quarnel(HostTable* host, Entity* entity) { spawn_weapon(host, entity); }
FRAME_EXPORT void ammo_pulse(HostTable* host, Entity* entity) { spawn_pulse_box(host, entity); }
FRAME_EXPORT void ammo_cordite(HostTable* host, Entity* entity) { spawn_cordite_box(host, entity); }
