#include "platform/win32/command_line.h"
#include "win32_test_harness.h"

#include <utility>

using namespace velka::host::win32;
using Arguments = std::vector<std::string>;

WIN32_TEST(commandLineConversion) {
    const std::pair<const wchar_t *, Arguments> table[] = {
        {L"velka.exe a b", {"a", "b"}},
        {L"velka.exe", {}},
        {L"\"C:\\Program Files\\Velka\\velka.exe\" \"two words\" \uBCA8\uCE74",
         {"two words", "\xEB\xB2\xA8\xEC\xB9\xB4"}},
        {L"velka.exe \"say \\\"hi\\\"\" \"\"", {"say \"hi\"", ""}},
        // A lone surrogate is not UTF-16: that argument becomes empty, the others stay.
        {L"velka.exe x\xD800y ok \xDC00", {"", "ok", ""}},
    };
    for (const auto &[line, expected] : table)
        CHECK_EQ(entryPointArguments(line), expected);
    CHECK(entryPointArguments(nullptr).empty());
    CHECK_EQ(utf16ToUtf8(L"\U0001F310"), std::string("\xF0\x9F\x8C\x90"));
}

// The harness starts this program with: first "second arg" 벨카
WIN32_TEST(ownCommandLineIsPassedOn) {
    CHECK_EQ(currentEntryPointArguments(),
             (Arguments{"first", "second arg", "\xEB\xB2\xA8\xEC\xB9\xB4"}));
}
