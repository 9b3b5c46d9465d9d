// posix_spawn with pipes; a poll loop drains both outputs until they close
// or the time-out passes. The child leads its own process group, so that a
// kill at the time-out also ends whatever it started.
#include "toolbox/ScriptRunner.h"

#include "toolbox/Files.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs an executable with empty input, collects its two output streams up to a size limit, and
// reports its exit status or a time-out. RunExecutable checks the file, spawns the child with one
// Pipe per stream, polls and calls Drain until both streams end, then has Reap collect the child.
// One deadline covers both stages, so a child that closes its outputs but keeps running is still
// killed. Output is stored as it arrives, so a time-out keeps what came before it.
extern char** environ;

namespace toolbox {
namespace {

using Clock = std::chrono::steady_clock;

// Closes the ends still open on every return path. An end closed by hand must be set to -1, or the
// destructor would close a number that may by then belong to another file.
struct Pipe {
    int fd[2] = {-1, -1};
    ~Pipe() { CloseBoth(); }
    void CloseBoth()
    {
        for (int& f : fd) {
            if (f >= 0)
                close(f);
            f = -1;
        }
    }
};

// Clamped at 0 because poll takes a negative time as no limit.
int RemainingMs(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

// Reads what is there; false at the end of the stream.
bool Drain(int fd, std::string* into, size_t limit)
{
    char buffer[4096];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    // An interrupted or empty read is no end of stream; any other error is treated as one.
    if (n < 0)
        return errno == EINTR || errno == EAGAIN;
    if (n == 0)
        return false;
    // Reading goes on past the limit and drops the surplus, so the child never blocks on a full
    // pipe for that reason. With a limit of 5000 and two reads of 4096 bytes, the second keeps
    // 904.
    const size_t room = into->size() < limit ? limit - into->size() : 0;
    into->append(buffer, std::min(room, static_cast<size_t>(n)));
    return true;
}

// Waits for the child; kills its group when it outlives the deadline.
int Reap(pid_t pid, Clock::time_point deadline, bool* timedOut)
{
    int status = 0;
    for (;;) {
        // WNOHANG returns at once, so the deadline can be checked between attempts.
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return status;
        if (done < 0 && errno != EINTR)
            return -1;
        if (*timedOut || Clock::now() >= deadline) {
            *timedOut = true;
            // A negative pid addresses the group, whose id is the child's own because it was
            // spawned with process group 0.
            kill(-pid, SIGKILL);
            // Still needed after the kill, or the child would remain a zombie.
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            return status;
        }
        usleep(2000);
    }
}

}  // namespace

OSStatus RunExecutable(const std::string& path, const std::vector<std::string>& arguments, const RunLimits& limits,
                       RunResult* result)
{
    RunResult local;
    RunResult& r = result ? *result : local;
    r = RunResult{};

    struct stat info {};
    if (stat(path.c_str(), &info) != 0)
        return errno == ENOENT || errno == ENOTDIR ? fnfErr : StatusFromErrno(errno);
    if (!S_ISREG(info.st_mode) || access(path.c_str(), X_OK) != 0)
        return permErr;

    Pipe out, err;
    // The copies that dup2 makes on 1 and 2 do not carry the close-on-exec flag, so just those
    // reach the new program.
    if (pipe2(out.fd, O_CLOEXEC) != 0 || pipe2(err.fd, O_CLOEXEC) != 0)
        return StatusFromErrno(errno);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out.fd[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err.fd[1], 2);
    // Nothing of ours (sockets, files, the single-instance lock) is inherited.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Blocked and ignored signals both survive exec, so the mask is emptied and these four are put
    // back to their defaults.
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGCHLD);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setpgroup(&attributes, 0);
    // Without its flag, an attribute set above would have no effect.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

    std::vector<char*> argv;
    // The pointers borrow from path and arguments, which must stay unchanged until the spawn.
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, path.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0)
        return spawned == ENOENT ? fnfErr : spawned == EACCES || spawned == ENOEXEC ? permErr : StatusFromErrno(spawned);

    // While the parent holds a write end, the read end never reports the end of the stream, and
    // the loop would run to the deadline.
    close(out.fd[1]);
    out.fd[1] = -1;
    close(err.fd[1]);
    err.fd[1] = -1;

    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(limits.timeoutMs);
    bool outOpen = true, errOpen = true;
    while ((outOpen || errOpen) && !r.timedOut) {
        // poll skips a negative descriptor, so a stream that has ended does not keep waking the
        // loop.
        pollfd fds[2] = {{outOpen ? out.fd[0] : -1, POLLIN, 0}, {errOpen ? err.fd[0] : -1, POLLIN, 0}};
        const int ready = poll(fds, 2, RemainingMs(deadline));
        if (ready < 0 && errno != EINTR)
            break;
        // RemainingMs rounds down: with 0.4 ms left poll returns at once, and the clock check
        // sends the loop round again instead of timing out early.
        if (ready == 0 && Clock::now() >= deadline) {
            r.timedOut = true;
            break;
        }
        // A hang-up can arrive with data still in the pipe, so it leads to a read, and Drain
        // decides when the stream is over.
        if (outOpen && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)))
            outOpen = Drain(out.fd[0], &r.output, limits.maxOutputBytes);
        if (errOpen && (fds[1].revents & (POLLIN | POLLHUP | POLLERR)))
            errOpen = Drain(err.fd[0], &r.errorOutput, limits.maxOutputBytes);
    }

    const int status = Reap(pid, deadline, &r.timedOut);
    if (r.timedOut)
        return errAETimeout;
    // Reap's -1 means that no status was obtained. That and a death by signal both skip this block
    // and leave exitStatus as the reset set it.
    if (status >= 0 && WIFEXITED(status)) {
        r.exitStatus = WEXITSTATUS(status);
        return r.exitStatus == 0 ? noErr : errOSAScriptError;
    }
    return errOSAScriptError;
}

}  // namespace toolbox
