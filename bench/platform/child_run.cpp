/*
 * Starts programs as child processes on Unix-like systems, with their output appended to a log and
 * chosen environment variables replaced; elsewhere nothing is started and an error is set.
 * runChild follows one child to its end or to a time limit and takes its CPU time and memory from
 * wait4, while BackgroundChild keeps one running until the object is destroyed. Both start through
 * spawnLogged. runChild blocks SIGCHLD before the start, so that its sleep between two checks ends
 * as soon as the child does.
 */
#include "child_run.h"

#if defined(__unix__)
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string_view>
#include <thread>

extern char **environ;
#endif

namespace velka::bench {

#if defined(__unix__)

namespace {

std::vector<std::string> mergedEnvironment(const std::map<std::string, std::string> &overrides) {
    std::vector<std::string> result;
    for (char **entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        // An overridden name is left out here and added below, so the child sees it once: with
        // HOME overridden, an inherited HOME=/a is dropped.
        if (!overrides.contains(std::string(text.substr(0, text.find('=')))))
            result.emplace_back(text);
    }
    for (const auto &[name, value] : overrides)
        result.push_back(name + '=' + value);
    return result;
}

// The pointers lead into the strings themselves, so texts must outlive the result and stay
// unchanged while it is used. The closing null marks the end for posix_spawn.
std::vector<char *> nullTerminated(std::vector<std::string> &texts) {
    std::vector<char *> pointers;
    for (std::string &text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

double milliseconds(const timeval &time) {
    return static_cast<double>(time.tv_sec) * 1e3 + static_cast<double>(time.tv_usec) / 1e3;
}

// SIGCHLD is held back while a child runs, so its end can be awaited with a deadline.
class HeldChildSignal {
public:
    // Blocked before the child starts, a SIGCHLD stays pending instead of being lost, so even a
    // child that ends before the first wait is noticed.
    HeldChildSignal() {
        sigemptyset(&set_);
        sigaddset(&set_, SIGCHLD);
        pthread_sigmask(SIG_BLOCK, &set_, &previous_);
    }
    ~HeldChildSignal() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    HeldChildSignal(const HeldChildSignal &) = delete;
    HeldChildSignal &operator=(const HeldChildSignal &) = delete;

    // Returns on a SIGCHLD, at the deadline or when another signal interrupts the wait, without
    // saying which; the caller has to check the child and the clock again.
    void awaitUntil(std::chrono::steady_clock::time_point deadline) const {
        const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return;
        timespec wait{};
        // tv_nsec must stay below one second, so the time left is split: 2500000000 ns becomes 2 s
        // and 500000000 ns.
        wait.tv_sec = static_cast<time_t>(left.count() / 1000000000);
        wait.tv_nsec = static_cast<long>(left.count() % 1000000000);
        sigtimedwait(&set_, nullptr, &wait);
    }

private:
    sigset_t set_{};
    sigset_t previous_{};
};

// Starts program with its output appended to logPath and no signal held back; the pid, or
// the error number.
int spawnLogged(const std::string &program, const std::vector<std::string> &arguments,
                const std::map<std::string, std::string> &overrides, const std::string &logPath,
                pid_t *pid) {
    std::vector<std::string> argumentTexts{program};
    argumentTexts.insert(argumentTexts.end(), arguments.begin(), arguments.end());
    std::vector<std::string> environmentTexts = mergedEnvironment(overrides);
    std::vector<char *> argv = nullTerminated(argumentTexts);
    std::vector<char *> envp = nullTerminated(environmentTexts);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0644);
    // The actions run in the order added: descriptor 1 is the log by now, so standard error shares
    // it.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // The child starts with no signal held back, whatever this process holds.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    const int spawned =
        posix_spawn(pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return spawned;
}

} // namespace

BackgroundChild::BackgroundChild(const std::string &program,
                                 const std::vector<std::string> &arguments,
                                 const std::map<std::string, std::string> &overrides,
                                 const std::string &logPath)
    : logPath_(logPath) {
    pid_t pid = 0;
    if (const int spawned = spawnLogged(program, arguments, overrides, logPath, &pid);
        spawned != 0) {
        error_ = "cannot start " + program + ": " + std::strerror(spawned);
        return;
    }
    pid_ = pid;
}

BackgroundChild::~BackgroundChild() {
    if (!running())
        return;
    kill(pid_, SIGTERM);
    // A second to end by itself, then no choice.
    for (int i = 0; i < 100; ++i) {
        if (waitpid(pid_, nullptr, WNOHANG) == pid_)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
}

// The first call that finds the child ended also reaps it, and ended_ remembers that: the pid may
// then pass to another process and must not be waited for or signalled again.
bool BackgroundChild::running() const {
    if (pid_ > 0 && !ended_ && waitpid(pid_, nullptr, WNOHANG) == pid_)
        ended_ = true;
    return pid_ > 0 && !ended_;
}

bool BackgroundChild::awaitLine(const std::string &text, std::chrono::milliseconds limit) const {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream log(logPath_);
        // The log is read before the child is checked, so a line already written counts even if
        // the child has since ended. Output is appended, so text from before this start would
        // match too.
        const std::string seen((std::istreambuf_iterator<char>(log)),
                               std::istreambuf_iterator<char>());
        if (seen.find(text) != std::string::npos)
            return true;
        if (!running())
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

ChildRun runChild(const std::string &program, const std::vector<std::string> &arguments,
                  const std::map<std::string, std::string> &overrides, const std::string &logPath,
                  std::chrono::milliseconds limit) {
    ChildRun run;
    const HeldChildSignal held;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (const int spawned = spawnLogged(program, arguments, overrides, logPath, &pid);
        spawned != 0) {
        run.error = "cannot start " + program + ": " + std::strerror(spawned);
        return run;
    }

    const auto deadline = start + limit;
    int status = 0;
    rusage usage{};
    for (;;) {
        // WNOHANG makes wait4 return 0 at once while the child runs. When it reaps the child,
        // usage holds the figures of that child, not of others this process started.
        const pid_t reaped = wait4(pid, &status, WNOHANG, &usage);
        if (reaped == pid)
            break;
        if (reaped < 0 && errno != EINTR) {
            run.error = std::string("cannot wait for the child: ") + std::strerror(errno);
            kill(pid, SIGKILL);
            return run;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(pid, SIGKILL);
            // Killed, so this wait ends.
            wait4(pid, &status, 0, &usage);
            run.error = program + " was still running after " + std::to_string(limit.count()) +
                        " ms and was killed";
            return run;
        }
        // A child that ended after the wait4 above has left its SIGCHLD pending, so this returns
        // at once rather than at the deadline. A signal from a different child only costs one more
        // round.
        held.awaitUntil(deadline);
    }
    const auto end = std::chrono::steady_clock::now();

    run.wallMs = std::chrono::duration<double, std::milli>(end - start).count();
    run.cpuMs = milliseconds(usage.ru_utime) + milliseconds(usage.ru_stime);
    run.peakRssMiB = static_cast<double>(usage.ru_maxrss) / 1024.0; // KiB here
    // A nonzero exit code still counts as finished, and judging it is left to the caller; an end
    // by signal gets an error text instead.
    if (WIFEXITED(status)) {
        run.finished = true;
        run.exitCode = WEXITSTATUS(status);
    } else {
        run.error = program + " ended by signal " + std::to_string(WTERMSIG(status));
    }
    return run;
}

#else

BackgroundChild::BackgroundChild(const std::string &program, const std::vector<std::string> &,
                                 const std::map<std::string, std::string> &, const std::string &)
    : error_("background runs of " + program + " are POSIX-only, so far") {}
BackgroundChild::~BackgroundChild() = default;
bool BackgroundChild::running() const {
    return false;
}
bool BackgroundChild::awaitLine(const std::string &, std::chrono::milliseconds) const {
    return false;
}

// The reason goes into error, so a caller can report it just like a failed start.
ChildRun runChild(const std::string &program, const std::vector<std::string> &,
                  const std::map<std::string, std::string> &, const std::string &,
                  std::chrono::milliseconds) {
    ChildRun run;
    run.error = "runs of " + program + " are measured on POSIX systems only, so far";
    return run;
}

#endif

} // namespace velka::bench
