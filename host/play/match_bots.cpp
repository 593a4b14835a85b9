/*
 * Steers the players that a match file marks as bots. Constructing the steering object builds the
 * walking mesh, turns each bot's skill and weapon names into settings and hands that player to the
 * nav driver; from then on a frame call only passes the time to the driver. The players must
 * already be in the simulation, since they are looked up there by name.
 */
#include "play/match_bots.h"

#include "nav/bots.h"

namespace arena {

namespace {

class MatchBots : public BotSteering {
public:
    MatchBots(const Match& match, Simulation& sim) : driver_(sim, match.seed) {
        driver_.build_mesh();
        for (const MatchPlayer& mp : match.players) {
            if (!mp.bot) continue;
            nav::BotSettings settings;
            settings.skill = mp.bot->skill;
            for (size_t i = 0; i < mp.bot->weapons.size(); ++i) {
                const std::string& name = mp.bot->weapons[i];
                const std::optional<std::string> cls = bot_weapon(sim, name);
                if (!cls)
                    throw MatchError(match.file, mp.pointer + "/bot/weapons/" + std::to_string(i),
                                     "no plug-in has a weapon \"" + name + "\"");
                settings.weapons.push_back(*cls);
            }
            driver_.add(sim.player_by_name(mp.name), settings);
        }
    }
    void frame(float time) override { driver_.think(time); }

private:
    nav::BotDriver driver_;
};

}  // namespace

// A bare "quarnel" gains the prefix and a full "weapon_quarnel" stays; both then look for
// "select_quarnel". The bare prefix or an empty name leaves nothing after it and is refused.
std::optional<std::string> bot_weapon(const Simulation& sim, const std::string& name) {
    const std::string prefix = "weapon_";
    const std::string cls = name.rfind(prefix, 0) == 0 ? name : prefix + name;
    if (cls.size() == prefix.size() ||
        sim.function("select_" + cls.substr(prefix.size())) == nullptr)
        return std::nullopt;
    return cls;
}

std::unique_ptr<BotSteering> steer_match_bots(const Match& match, Simulation& sim) {
    return std::make_unique<MatchBots>(match, sim);
}

}  // namespace arena
