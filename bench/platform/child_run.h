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

} // namespace velka::bench
