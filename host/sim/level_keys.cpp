/*
 * Reads where a level entity stands and faces, and words the warnings about entities that cannot
 * be used. read_placement stops at the first bad key and puts the reason in `problem`, so callers
 * must look at that before using the numbers: those read earlier are already filled in.
 */
#include "sim/level_keys.h"

#include <cmath>
#include <cstdlib>
#include <sstream>

namespace arena {

namespace {

// `count` numbers separated by blanks, or the reason they are not.
std::string read_numbers(const std::string& key, const std::string& text, int count, float* out) {
    const std::string quoted = "its " + key + " \"" + text + "\"";
    const std::string wanted = count == 1 ? "one number" : "three numbers";
    std::istringstream in(text);
    std::string word;
    int n = 0;
    while (in >> word) {
        // A fourth word in "1 2 3 4" is refused, not ignored.
        if (n == count) return quoted + " is not " + wanted;
        char* end = nullptr;
        const double v = std::strtod(word.c_str(), &end);
        // strtod stops at the first character it cannot use, so "12abc" leaves a rest and fails.
        if (end == word.c_str() || *end != '\0') return quoted + " is not " + wanted;
        // strtod accepts "nan" and "inf", so they have to be caught here.
        if (!std::isfinite(v)) return quoted + " holds " + word + ", not a finite number";
        if (std::fabs(v) > kWorldLimit)
            return quoted + " holds " + word + ", beyond the world's limits (+-" +
                   std::to_string(static_cast<int>(kWorldLimit)) + ")";
        out[n++] = static_cast<float>(v);
    }
    if (n != count) return quoted + " is not " + wanted;
    return {};
}

}  // namespace

Placement read_placement(const MapEntity& me) {
    Placement p;
    if (const std::string* origin = me.find("origin")) {
        p.problem = read_numbers("origin", *origin, 3, p.origin);
        if (!p.problem.empty()) return p;
    }
    if (const std::string* angle = me.find("angle")) {
        float yaw = 0;
        p.problem = read_numbers("angle", *angle, 1, &yaw);
        if (!p.problem.empty()) return p;
        // Index 1 is the yaw; the other two angles stay zero.
        p.angles[1] = yaw;
    }
    if (const std::string* angles = me.find("angles")) {
        // Overwrites the yaw from "angle". A malformed "angle" has already failed by now, even
        // beside good "angles".
        p.problem = read_numbers("angles", *angles, 3, p.angles);
        if (!p.problem.empty()) return p;
    }
    return p;
}

std::string entity_place(const std::string& file, const MapEntity& me) {
    const std::string* cls = me.find("classname");
    return file + ":" + std::to_string(me.line) + ": " +
           (cls != nullptr && !cls->empty() ? *cls : std::string("an entity without a classname"));
}

// An empty classname gives "FILE: 1 entity without a classname that nothing spawns".
std::string unspawned_count(const std::string& file, const std::string& classname, int count) {
    const std::string entities = count == 1 ? "entity" : "entities";
    return file + ": " + std::to_string(count) + " " +
           (classname.empty() ? entities + " without a classname" : classname + " " + entities) +
           " that nothing spawns";
}

}  // namespace arena
