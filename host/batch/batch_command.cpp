/*
 * Plays a batch of matches, each in a child process running this same executable, or merges the
 * folders of earlier batches; both ways end in write_report. In a run, the callback of
 * run_processes hands each child's log to Readers, whose threads reduce it to a MatchStats, and
 * finish() must return before the records are used. A merge reads back the batch.json and matches/
 * that write_report leaves, so a merged folder can itself be merged again. Bad arguments and
 * reported failures give 2.
 */
#include "batch/batch_command.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <thread>

#include "app/numbers.h"
#include "batch/charts.h"
#include "batch/match_pool.h"
#include "batch/match_stats.h"
#include "map/map_parser.h"
#include "world/collision.h"

namespace arena {

namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

// Bots of four skills in every match, so kills and deaths can be set against skill.
constexpr const char* kDefaultSkills = "0.25,0.5,0.75,1";

constexpr const char* kUsage =
    "usage: arena batch LEVEL.map --matches N [--bots B] [--minutes M] [--seed S] [--skill X,...]\n"
    "                  [--jobs J] [--plugins DIR] --report DIR\n"
    "       arena batch --merge DIR... --report OUT\n"
    "  --matches N    matches to play, with seeds S to S+N-1\n"
    "  --bots B       bots per match (default 4)\n"
    "  --minutes M    length of each match (default 5)\n"
    "  --seed S       first seed (default 1)\n"
    "  --skill X,...  the bots' skills, 0 to 1, going round the bots (default 0.25,0.5,0.75,1)\n"
    "  --jobs J       matches at a time, each its own process (default: every core)\n"
    "  --plugins DIR  folder of the plug-ins (default: the built ones)\n"
    "  --report DIR   where the report goes: report.json, report.html, summary.txt, matches/\n"
    "  --merge DIR... fold the reports of shards (batches of the same level and settings)\n";

// bots, minutes and skill stay text because they are passed to the child's command line as given
// and are not checked here. Zero matches means the option was missing, and zero jobs means one per
// core.
struct Options {
    std::string level;
    long matches = 0;
    std::string bots = "4";
    std::string minutes = "5";
    long seed = 1;
    std::string skill = kDefaultSkills;
    std::string plugins;
    int jobs = 0;
    std::string report;
    std::vector<std::string> merge;
    bool help = false;
};

// Prints its own message before returning false. --help ends parsing at once with true, so the
// required options are not asked for, but an error further left is reported first.
bool parse(const std::vector<std::string>& args, Options& o, std::ostream& err) {
    bool merging = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Moves i onto the value, so the loop's own step then passes it. The next argument is
        // taken whatever it looks like: after --report, even --help is a folder name.
        auto value = [&]() -> const std::string* {
            if (i + 1 >= args.size()) {
                err << "arena batch: " << a << " needs a value\n";
                return nullptr;
            }
            return &args[++i];
        };
        // The message can still name the option after value() has moved i, because a stays bound
        // to the option's own text.
        auto number = [&](long& into, long least) {
            const std::string* v = value();
            if (v == nullptr) return false;
            if (parse_whole(*v, least, std::numeric_limits<long>::max(), into)) return true;
            err << "arena batch: " << a << " wants a whole number of at least " << least
                << ", not '" << *v << "'\n";
            return false;
        };
        long n = 0;
        if (a == "--help" || a == "-h") {
            o.help = true;
            return true;
        } else if (a == "--matches") {
            if (!number(o.matches, 1)) return false;
        } else if (a == "--seed") {
            if (!number(o.seed, 0)) return false;
        } else if (a == "--jobs") {
            if (!number(n, 1)) return false;
            // Capped while still a long, so a huge number is not cut to a wrong or negative int.
            o.jobs = static_cast<int>(std::min(n, 4096L));
        } else if (a == "--bots" || a == "--minutes" || a == "--skill" || a == "--plugins" ||
                   a == "--report") {
            const std::string* v = value();
            if (v == nullptr) return false;
            if (a == "--bots") o.bots = *v;
            if (a == "--minutes") o.minutes = *v;
            if (a == "--skill") o.skill = *v;
            if (a == "--plugins") o.plugins = *v;
            if (a == "--report") o.report = *v;
        } else if (a == "--merge") {
            // Switches mode and takes no value itself: bare words from here on are report folders,
            // while one before it is a level and makes the merge fail below. Options may still
            // follow, as in --merge a b --report c.
            merging = true;
        } else if (!a.empty() && a[0] == '-') {
            err << "arena batch: unknown option '" << a << "'\n" << kUsage;
            return false;
        } else if (merging) {
            o.merge.push_back(a);
        } else if (o.level.empty()) {
            o.level = a;
        } else {
            err << "arena batch: one level only ('" << a << "')\n" << kUsage;
            return false;
        }
    }
    if (o.report.empty()) {
        err << "arena batch: --report DIR is required\n" << kUsage;
        return false;
    }
    if (merging) {
        if (o.merge.empty() || !o.level.empty()) {
            err << "arena batch: --merge takes report folders and no level\n" << kUsage;
            return false;
        }
        return true;
    }
    if (o.level.empty() || o.matches == 0) {
        err << "arena batch: a level and --matches N are required\n" << kUsage;
        return false;
    }
    // Match i plays seed S+i, which must stay a number the records hold.
    if (o.seed > std::numeric_limits<long>::max() - (o.matches - 1)) {
        err << "arena batch: --seed " << o.seed << " with " << o.matches
            << " matches gives seeds beyond " << std::numeric_limits<long>::max() << "\n";
        return false;
    }
    return true;
}

// A file that cannot be opened reads as an empty string, which callers parsing JSON then meet as a
// parse error.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool write_file(const fs::path& p, const std::string& text, std::ostream& err) {
    std::ofstream out(p, std::ios::binary);
    out << text;
    if (out) return true;
    err << "arena batch: cannot write " << p.string() << "\n";
    return false;
}

// FNV-1a: shards of one level carry the same mark wherever they ran.
std::string level_mark(const std::string& bytes) {
    uint64_t h = 1469598103934665603ull;
    // Taken as unsigned char so that bytes from 0x80 up are not sign-extended into the high bits
    // of h, which would make the mark depend on the platform's char.
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 1099511628211ull;
    }
    // Sixteen hex digits, padded with zeros, and the terminator.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
}

// Gives the level seen from above: one [min x, min y, max x, max y] for each solid brush of
// worldspawn. A brush from (0, 0, 0) to (64, 32, 16) becomes [0, 0, 64, 32]. It only feeds the
// drawing in the report, so a brush that cannot be built is left out and a map that cannot be
// parsed gives an empty list instead of failing the batch.
json outline_of(const std::string& level) {
    json rects = json::array();
    try {
        const std::vector<MapEntity> map = load_map_file(level);
        for (const MapEntity& e : map) {
            const std::string* cls = e.find("classname");
            if (cls == nullptr || *cls != "worldspawn") continue;
            for (const MapBrush& b : e.brushes) {
                try {
                    const Brush brush = brush_from_faces(b, 0, level);
                    if (brush.contents != kSolid) continue;
                    rects.push_back(
                        json::array({brush.mins[0], brush.mins[1], brush.maxs[0], brush.maxs[1]}));
                } catch (const MapError&) {
                }
            }
        }
    } catch (const MapError&) {
    }
    return rects;
}

// Reads the four numbers in the order outline_of stores them; the two must change together.
std::vector<Outline> outlines(const json& rects) {
    std::vector<Outline> out;
    for (const json& r : rects)
        out.push_back(Outline{{r.at(0).get<float>(), r.at(1).get<float>()},
                              {r.at(2).get<float>(), r.at(3).get<float>()}});
    return out;
}

// Everything in DIR follows from the settings and the match records alone.
bool write_report(const fs::path& dir, json settings, const std::vector<MatchStats>& matches,
                  std::ostream& out, std::ostream& err) {
    std::error_code ec;
    // A folder that is already there is no error, so a report can be written over an older one.
    fs::create_directories(dir / "matches", ec);
    if (ec) {
        err << "arena batch: cannot make " << (dir / "matches").string() << ": " << ec.message()
            << "\n";
        return false;
    }
    std::vector<long> seeds;
    // Files are named by seed, so two records with one seed would overwrite each other. A run
    // numbers its seeds S+i, and a merge refuses duplicates.
    for (const MatchStats& m : matches) {
        seeds.push_back(m.seed);
        if (!write_file(dir / "matches" / (std::to_string(m.seed) + ".json"),
                        to_json(m).dump() + "\n", err))
            return false;
    }
    // Records arrive in the order the readers finished them, which varies from run to run; sorting
    // keeps batch.json the same.
    std::sort(seeds.begin(), seeds.end());
    settings["seeds"] = seeds;
    const Report report = fold(matches);
    // report.json leaves out the outline and the seeds. batch.json keeps both, since a merge needs
    // them.
    json whole = settings;
    whole.erase("outline");
    whole.erase("seeds");
    whole["report"] = to_json(report);
    const std::string title = "arena batch: " + settings.value("level", std::string("level"));
    const std::string table = summary_table(report);
    // The first write that fails stops the ones after it.
    if (!write_file(dir / "batch.json", settings.dump(1) + "\n", err) ||
        !write_file(dir / "report.json", whole.dump(1) + "\n", err) ||
        !write_file(dir / "summary.txt", table, err) ||
        !write_file(dir / "report.html",
                    render_report_page(report, title, outlines(settings.at("outline"))), err))
        return false;
    out << table << "\nreport: " << (dir / "report.html").string() << "\n";
    return true;
}

// Reading a match's log costs about a third of playing it, so logs are read
// on threads of their own while the next matches play.
class Readers {
public:
    explicit Readers(int threads) {
        // Started in the constructor's body, when every member the threads use, closing_ included,
        // is already initialised.
        for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
    }
    // Joins the threads if finish() was not reached, since destroying a joinable std::thread ends
    // the program. After an earlier finish() there is nothing left to join.
    ~Readers() { finish(); }
    void add(long seed, std::string log) {
        {
            std::lock_guard<std::mutex> hold(mutex_);
            queue_.emplace_back(seed, std::move(log));
        }
        ready_.notify_one();
    }
    // Every record, once every log is read.
    std::vector<MatchStats> finish() {
        {
            std::lock_guard<std::mutex> hold(mutex_);
            // Set under the mutex so that a reader between testing its condition and going to
            // sleep cannot miss the wake-up.
            closing_ = true;
        }
        ready_.notify_all();
        // After the joins no other thread touches records_, so it is moved out without the lock.
        for (std::thread& t : threads_) t.join();
        threads_.clear();
        return std::move(records_);
    }

private:
    void work() {
        for (;;) {
            std::pair<long, std::string> next;
            {
                std::unique_lock<std::mutex> hold(mutex_);
                ready_.wait(hold, [this] { return closing_ || !queue_.empty(); });
                // Leaves only on an empty queue, so logs still waiting when closing_ is set are
                // read first.
                if (queue_.empty()) return;
                next = std::move(queue_.front());
                queue_.pop_front();
            }
            // Done without the lock, so that several logs can be reduced at once and add() is not
            // held up.
            MatchStats record = reduce_match(next.first, next.second);
            std::lock_guard<std::mutex> hold(mutex_);
            records_.push_back(std::move(record));
        }
    }
    // Guards queue_, records_ and closing_.
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::pair<long, std::string>> queue_;
    std::vector<MatchStats> records_;
    std::vector<std::thread> threads_;
    bool closing_ = false;
};

class Progress {
public:
    // Progress is shown only when standard error is a terminal, so a redirected log is not filled
    // with rewritten lines.
    Progress(long total) : total_(total), shown_(isatty(2) != 0), start_(clock::now()) {}
    void done(long n) {
        if (!shown_) return;
        const double seconds = std::chrono::duration<double>(clock::now() - start_).count();
        const double rate = seconds > 0 ? n / seconds : 0;
        // With 20 of 100 matches done after 10 s the rate is 2/s, and 80 / 2 gives 40 s left. The
        // tests for zero avoid a division by zero.
        const double left = rate > 0 ? (total_ - n) / rate : 0;
        // The carriage return rewrites the same line, and the trailing spaces cover the end of a
        // longer one before it.
        std::fprintf(stderr, "\rbatch: %ld/%ld matches, %.1f/s, %.0f s left   ", n, total_, rate,
                     left);
        if (n == total_) std::fputc('\n', stderr);
        std::fflush(stderr);
    }

private:
    using clock = std::chrono::steady_clock;
    long total_;
    bool shown_;
    clock::time_point start_;
};

int run_batch(const Options& o, std::ostream& out, std::ostream& err) {
    std::ifstream probe(o.level, std::ios::binary);
    // Opening a directory for reading can succeed, so that is asked separately. Testing here gives
    // one clear error before any process is started.
    if (!probe || fs::is_directory(o.level)) {
        err << "arena batch: " << o.level << ": cannot open the level\n";
        return 2;
    }
    const std::string self = self_executable();
    // Match i plays seed S+i: with --seed 10 the third child, i = 2, gets 12.
    auto argv_of = [&](int i) {
        std::vector<std::string> argv = {self,      "play",   o.level,
                                         "--bots",  o.bots,   "--minutes",
                                         o.minutes, "--seed", std::to_string(o.seed + i),
                                         "--json"};
        argv.insert(argv.end(), {"--skill", o.skill});
        if (!o.plugins.empty()) argv.insert(argv.end(), {"--plugins", o.plugins});
        return argv;
    };
    // hardware_concurrency() may return 0 when the count is unknown, hence at least 1. The same
    // number sets the reader threads.
    const int jobs = o.jobs > 0 ? o.jobs : std::max(1u, std::thread::hardware_concurrency());
    Readers readers(jobs);
    std::string first_failure;
    long finished = 0;
    Progress progress(o.matches);
    std::string error;
    // The callback changes finished and first_failure without a lock, so its calls must not
    // overlap.
    const bool started = run_processes(
        static_cast<int>(o.matches), jobs, argv_of,
        [&](int i, ChildResult&& r) {
            progress.done(++finished);
            if (r.exit_code != 0) {
                // Keeps the failure that finished first, which need not be the lowest seed. A
                // failed match's output is not given to the readers.
                if (first_failure.empty())
                    first_failure = "seed " + std::to_string(o.seed + i) + ": " +
                                    (r.err.empty() ? "exit " + std::to_string(r.exit_code) : r.err);
                return;
            }
            readers.add(o.seed + i, std::move(r.out));
        },
        error);
    // Waits for all the readers before looking at either kind of failure.
    const std::vector<MatchStats> matches = readers.finish();
    if (!started) {
        err << "arena batch: " << error << "\n";
        return 2;
    }
    // One failed match is enough for no report to be written.
    if (!first_failure.empty()) {
        err << "arena batch: a match failed, " << first_failure;
        if (first_failure.back() != '\n') err << "\n";
        return 2;
    }
    // These values must be equal for shards to merge. Only the file name of the level is kept, so
    // /a/x.map and /b/x.map agree, and level_mark tells whether their bytes do. The numbers
    // compare as text: 4 and 04 differ.
    json settings = {{"level", fs::path(o.level).filename().string()},
                     {"level_mark", level_mark(read_file(o.level))},
                     {"bots", o.bots},
                     {"minutes", o.minutes},
                     {"skill", o.skill},
                     {"outline", outline_of(o.level)}};
    return write_report(o.report, settings, matches, out, err) ? 0 : 2;
}

int merge_reports(const Options& o, std::ostream& out, std::ostream& err) {
    // Stays null until the first folder has supplied the settings the others are held to.
    json settings;
    std::vector<MatchStats> matches;
    std::set<long> seeds;
    for (const std::string& dir : o.merge) {
        // With exceptions off, bad text gives a discarded value; a missing batch.json, read as
        // empty text, is caught the same way.
        json s = json::parse(read_file(fs::path(dir) / "batch.json"), nullptr, false);
        if (s.is_discarded() || !s.is_object() || !s.contains("seeds")) {
            err << "arena batch: " << dir << ": not a batch report (no readable batch.json)\n";
            return 2;
        }
        const json seed_list = s["seeds"];
        // Shards differ in their seeds by design, so these are removed before the comparison;
        // write_report lists them anew.
        s.erase("seeds");
        if (settings.is_null()) {
            settings = s;
        } else if (s != settings) {
            err << "arena batch: " << dir
                << ": its level or settings differ from the first report's; only shards of one "
                   "batch merge\n";
            return 2;
        }
        for (const json& seed : seed_list) {
            const long n = seed.get<long>();
            // Shards with seeds 1 to 50 and 50 to 99 are refused at 50, as that match would be
            // counted twice.
            if (!seeds.insert(n).second) {
                err << "arena batch: seed " << n << " is in more than one report (" << dir << ")\n";
                return 2;
            }
            const fs::path record = fs::path(dir) / "matches" / (std::to_string(n) + ".json");
            try {
                // This parse throws, so a missing or damaged record is reported with its path in
                // the handler below.
                matches.push_back(match_from_json(json::parse(read_file(record))));
            } catch (const std::exception& e) {
                err << "arena batch: " << record.string() << ": " << e.what() << "\n";
                return 2;
            }
        }
    }
    return write_report(o.report, settings, matches, out, err) ? 0 : 2;
}

}  // namespace

int batch_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    Options o;
    if (!parse(args, o, err)) return 2;
    if (o.help) {
        out << kUsage;
        return 0;
    }
    // parse lets a merge through only with at least one folder, so an empty list means a batch to
    // play.
    return o.merge.empty() ? run_batch(o, out, err) : merge_reports(o, out, err);
}

}  // namespace arena
