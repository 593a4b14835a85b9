/*
 * Runs a set of commands as child processes, a limited number at a time, and collects what each
 * writes. run_processes loops through three steps: start children until the limit is reached, poll
 * their pipes and append what arrives, then reap those whose two pipes have both ended and pass
 * their results on. It all happens on the calling thread, so the callbacks never overlap, but a
 * slow one delays reading from the other children.
 */
#include "batch/match_pool.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>

extern char** environ;

namespace arena {

namespace {

// One live child. A descriptor of -1 means that stream has ended, and the child is reaped once
// both are -1.
struct Running {
    int index = 0;
    pid_t pid = 0;
    int out_fd = -1;
    int err_fd = -1;
    ChildResult result;
};

bool spawn(const std::vector<std::string>& argv, Running& r, std::string& error) {
    int out[2];
    int err[2];
    // Close-on-exec keeps these ends out of children started later. A sibling holding a copy of a
    // write end would stop the parent from seeing the stream's end.
    if (pipe2(out, O_CLOEXEC) != 0) {
        error = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    if (pipe2(err, O_CLOEXEC) != 0) {
        error = std::string("pipe: ") + std::strerror(errno);
        close(out[0]);
        close(out[1]);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The duplicates on 1 and 2 don't inherit close-on-exec, so they survive into the new program
    // while the originals vanish.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const int rc = posix_spawn(&r.pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its own write ends, or read would never report the end of the stream.
    close(out[1]);
    close(err[1]);
    // posix_spawn returns the error number itself, so rc is used here and not errno.
    if (rc != 0) {
        error = argv[0] + ": " + std::strerror(rc);
        close(out[0]);
        close(err[0]);
        return false;
    }
    r.out_fd = out[0];
    r.err_fd = err[0];
    return true;
}

// Reads what is there; closes and forgets the descriptor at its end.
void drain(int& fd, std::string& into) {
    char buffer[65536];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
        // One read per call is enough: poll reports the descriptor again while data remains.
        into.append(buffer, static_cast<size_t>(n));
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        close(fd);
        fd = -1;
    }
}

int wait_for(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // Follows the shell's convention: a child ended by signal 9 yields 137.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return 255;
}

}  // namespace

bool run_processes(int count, int jobs, const std::function<std::vector<std::string>(int)>& argv_of,
                   const std::function<void(int, ChildResult&&)>& done, std::string& error) {
    if (jobs < 1) jobs = 1;
    std::vector<Running> running;
    int next = 0;
    bool failed = false;
    while (next < count || !running.empty()) {
        while (!failed && next < count && static_cast<int>(running.size()) < jobs) {
            Running r;
            r.index = next;
            if (!spawn(argv_of(next), r, error)) {
                failed = true;
                break;
            }
            running.push_back(std::move(r));
            ++next;
        }
        // After a failed start, children already running are still drained and reported through
        // done; the answer is false once they have finished.
        if (failed && running.empty()) return false;
        if (failed) next = count;
        std::vector<pollfd> fds;
        // Maps each polled descriptor back to its child and stream. The indices hold because
        // running isn't changed until the reaping step. Watching both streams together keeps a
        // child from blocking on a full pipe that nobody reads.
        std::vector<std::pair<size_t, bool>> owner;  // running index, is stdout
        for (size_t i = 0; i < running.size(); ++i) {
            if (running[i].out_fd >= 0) {
                fds.push_back({running[i].out_fd, POLLIN, 0});
                owner.emplace_back(i, true);
            }
            if (running[i].err_fd >= 0) {
                fds.push_back({running[i].err_fd, POLLIN, 0});
                owner.emplace_back(i, false);
            }
        }
        if (!fds.empty() && poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) {
            error = std::string("poll: ") + std::strerror(errno);
            return false;
        }
        for (size_t k = 0; k < fds.size(); ++k) {
            if (fds[k].revents == 0) continue;
            Running& r = running[owner[k].first];
            if (owner[k].second) {
                drain(r.out_fd, r.result.out);
            } else {
                drain(r.err_fd, r.result.err);
            }
        }
        // Erasing moves the next child into slot i, so i advances only past children that are
        // kept.
        for (size_t i = 0; i < running.size();) {
            Running& r = running[i];
            if (r.out_fd >= 0 || r.err_fd >= 0) {
                ++i;
                continue;
            }
            r.result.exit_code = wait_for(r.pid);
            done(r.index, std::move(r.result));
            running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    return !failed;
}

std::string self_executable() {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return "arena";
    return std::string(path, static_cast<size_t>(n));
}

}  // namespace arena
