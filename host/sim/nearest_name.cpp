/*
 * Scores a mistyped name against a list of candidates by edit distance, both sides in lower case,
 * and turns the winner into a hint for an error message. The winner comes back in its own
 * spelling, and an empty string stands for no match all the way through to the hint.
 */
#include "sim/nearest_name.h"

#include <algorithm>
#include <cctype>

namespace arena {

namespace {

std::string lower(const std::string& s) {
    std::string out = s;
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Optimal string alignment distance.
size_t edits(const std::string& a, const std::string& b) {
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i)
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            // d[i][j] is the cost of turning the first i letters of a into the first j of b, so
            // the three neighbours must already be filled.
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

}  // namespace

std::string nearest_name(const std::string& name, const std::vector<std::string>& candidates) {
    const std::string n = lower(name);
    std::string best;
    size_t best_edits = 0;
    for (const std::string& c : candidates) {
        const std::string l = lower(c);
        if (l.empty() || n.empty()) continue;
        size_t e = edits(n, l);
        const size_t longer = std::max(n.size(), l.size());
        // A prefix or a part ("view" in "view_angles") is as close as one edit.
        if (e * 3 > longer && (n.find(l) != std::string::npos || l.find(n) != std::string::npos))
            e = 1;
        // Asked again because a contained name now counts as one edit: "veiw" for "view" passes
        // with 3 against 4, two-letter names fail with 3 against 2.
        if (e * 3 > longer) continue;
        if (best.empty() || e < best_edits) {
            best = c;
            best_edits = e;
        }
    }
    return best;
}

std::string did_you_mean(const std::string& name, const std::vector<std::string>& candidates) {
    const std::string best = nearest_name(name, candidates);
    return best.empty() ? std::string() : " (did you mean \"" + best + "\"?)";
}

}  // namespace arena
