/*
 * Collects and checks tests without a framework. WIN32_TEST defines a function plus a static
 * object that adds it to the registry before main runs. CHECK and CHECK_EQ report a failure and
 * then carry on, so a test must itself guard code that depends on an earlier check.
 */
#pragma once

// A tiny test runner for the plain Win32 code: it is cross-compiled with mingw-w64 and runs
// under Wine, where Qt Test is not available.

#include <sstream>
#include <string>
#include <vector>

namespace win32test {

struct TestCase {
    const char *name;
    void (*run)();
};

// A function instead of a global variable, so the list exists whenever a Registration in another
// source file asks for it, whatever the order of static initialisation.
std::vector<TestCase> &registry();
void recordFailure(const char *file, int line, const std::string &what);

struct Registration {
    Registration(const char *name, void (*run)()) { registry().push_back({name, run}); }
};

inline std::string printable(const std::string &text) {
    return text;
}
// The brackets keep item borders and empty items visible: "" and "a b" print as [][a b].
inline std::string printable(const std::vector<std::string> &list) {
    std::string text;
    for (const std::string &item : list)
        text += '[' + item + ']';
    return text;
}
inline std::string printable(const std::vector<unsigned char> &bytes) {
    return std::to_string(bytes.size()) + " bytes";
}
// Fallback for types with a stream operator. A type with neither that nor an overload above does
// not compile in CHECK_EQ.
template <typename T> std::string printable(const T &value) {
    std::ostringstream text;
    text << value;
    return text.str();
}

template <typename A, typename B>
std::string describeMismatch(const char *expression, const A &actual, const B &expected) {
    return std::string(expression) + ": got \"" + printable(actual) + "\", expected \"" +
           printable(expected) + '"';
}

} // namespace win32test

// The function is declared first so the Registration can take its address; the braces after the
// macro become its body.
#define WIN32_TEST(name)                                                                           \
    static void name();                                                                            \
    static const win32test::Registration name##Registration(#name, name);                          \
    static void name()

// The do-while makes the macro one statement, so it can follow an if without braces.
#define CHECK(condition)                                                                           \
    do {                                                                                           \
        if (!(condition))                                                                          \
            win32test::recordFailure(__FILE__, __LINE__, #condition);                              \
    } while (false)

// Binding to references evaluates each argument once. A braced list must be wrapped in
// parentheses, or the preprocessor splits it at its commas.
#define CHECK_EQ(actual, expected)                                                                 \
    do {                                                                                           \
        const auto &checkActual_ = (actual);                                                       \
        const auto &checkExpected_ = (expected);                                                   \
        if (!(checkActual_ == checkExpected_))                                                     \
            win32test::recordFailure(                                                              \
                __FILE__, __LINE__,                                                                \
                win32test::describeMismatch(#actual, checkActual_, checkExpected_));               \
    } while (false)
