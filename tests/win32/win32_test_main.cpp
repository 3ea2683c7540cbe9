/*
 * Runs the registered tests one after another, resetting a shared failure counter before each and
 * reading it afterwards to decide PASS or FAIL.
 */
#include "win32_test_harness.h"

#include <cstdio>

namespace win32test {

namespace {
int failuresInCase = 0;
} // namespace

std::vector<TestCase> &registry() {
    static std::vector<TestCase> cases;
    return cases;
}

void recordFailure(const char *file, int line, const std::string &what) {
    ++failuresInCase;
    std::printf("    %s:%d: %s\n", file, line, what.c_str());
}

} // namespace win32test

int main() {
    int passed = 0;
    int failed = 0;
    for (const win32test::TestCase &testCase : win32test::registry()) {
        win32test::failuresInCase = 0;
        testCase.run();
        const bool ok = win32test::failuresInCase == 0;
        std::printf("%s %s\n", ok ? "PASS" : "FAIL", testCase.name);
        ++(ok ? passed : failed);
    }
    std::printf("%d passed, %d failed\n", passed, failed);
    std::fflush(stdout);
    // A run with no tests at all also fails, so tests that were not linked in cannot pass
    // unnoticed.
    return failed == 0 && passed > 0 ? 0 : 1;
}
