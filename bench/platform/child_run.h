#pragma once

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace velka::bench {

// One whole run of a program, as seen from outside.
struct ChildRun {
    bool finished = false; // exited by itself within the limit
    int exitCode = -1;     // when finished
    double wallMs = 0;     // from start to reaping
    double cpuMs = 0;      // user + system time of the child
    double peakRssMiB = 0; // the child's largest resident set
    std::string error;     // why there are no figures, when there are none
};

// Runs program with arguments, its environment being this process's with overrides on top,
// standard input empty and standard output and error appended to logPath. A child still
// running after limit is killed, and the run reports that.
ChildRun runChild(const std::string &program, const std::vector<std::string> &arguments,
                  const std::map<std::string, std::string> &overrides, const std::string &logPath,
                  std::chrono::milliseconds limit);

// A program left running in the background (a server for the runs to talk to), its output
// appended to a log file; stopped (SIGTERM, then SIGKILL) when the object goes.
class BackgroundChild {
public:
    BackgroundChild(const std::string &program, const std::vector<std::string> &arguments,
                    const std::map<std::string, std::string> &overrides,
                    const std::string &logPath);
    ~BackgroundChild();
    BackgroundChild(const BackgroundChild &) = delete;
    BackgroundChild &operator=(const BackgroundChild &) = delete;

    [[nodiscard]] bool running() const;
    // Waits until the log holds text, for at most limit; false when it never came or the
    // program ended first.
    [[nodiscard]] bool awaitLine(const std::string &text, std::chrono::milliseconds limit) const;
    [[nodiscard]] const std::string &error() const { return error_; }

private:
    int pid_ = -1;
    mutable bool ended_ = false; // reaped
    std::string logPath_;
    std::string error_;
};

} // namespace velka::bench
