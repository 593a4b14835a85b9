// The HostTable's 24 slots, filled from a type whose static functions are
// named after them, so no host writes the list out again. For hosts only:
// the plug-ins never include it.
#pragma once

#include "host_contract.h"

namespace frame {

template <typename S>
void install_slots(HostTable& t) {
    t.host_ConsolePrint = S::ConsolePrint;
    t.host_PrecacheModel = S::PrecacheModel;
    t.host_PrecacheSound = S::PrecacheSound;
    t.host_RegisterFunction = S::RegisterFunction;
    t.host_SetOrigin = S::SetOrigin;
    t.host_SetModel = S::SetModel;
    t.host_TraceLine = S::TraceLine;
    t.host_PointContents = S::PointContents;
    t.host_RemoveEntity = S::RemoveEntity;
    t.host_SetSize = S::SetSize;
    t.host_FirstEntity = S::FirstEntity;
    t.host_NextEntity = S::NextEntity;
    t.host_SpawnEntity = S::SpawnEntity;
    t.host_BroadcastPrint = S::BroadcastPrint;
    t.host_ClientPrint = S::ClientPrint;
    t.host_Particles = S::Particles;
    t.host_Sound = S::Sound;
    t.host_WriteByte = S::WriteByte;
    t.host_WriteLong = S::WriteLong;
    t.host_WriteCoord = S::WriteCoord;
    t.host_InventoryFind = S::InventoryFind;
    t.host_InventoryAdd = S::InventoryAdd;
    t.host_RegisterItemIcon = S::RegisterItemIcon;
    t.host_ModelFrameName = S::ModelFrameName;
}

}  // namespace frame
