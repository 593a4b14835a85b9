// Host-call sequences that more than one floor makes.
#pragma once

#include <string>
#include <vector>

#include "host_contract.h"

namespace bench {

// A view model of `frames` frames shared evenly by the named animations,
// numbered from 1 within each: ready1, ready2, ..., shoot1, ...
inline std::vector<std::string> view_model_frames(const char* const* animations, int count,
                                                  int frames) {
    std::vector<std::string> names;
    for (int a = 0; a < count; ++a)
        for (int i = 1; i <= frames / count; ++i)
            names.push_back(animations[a] + std::to_string(i));
    return names;
}

// The frame-range look-up of a select command: a model holder, one scan of the
// model's frame names per animation, the holder removed.
inline void frame_lookup_floor(HostTable* host, const char* model, int animations) {
    Entity* holder = host->host_SpawnEntity();
    host->host_SetModel(holder, model);
    char name[kFrameNameBufferSize];
    for (int a = 0; a < animations; ++a)
        for (int32_t i = 0; host->host_ModelFrameName(holder->model_index, i, name); ++i) {
        }
    host->host_RemoveEntity(holder);
}

}  // namespace bench
