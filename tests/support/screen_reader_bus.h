#pragma once

#include <QAccessible>
#include <QTest>

// Under tests/accessibility/run_with_screen_reader.sh (VELKA_SCREEN_READER_BUS=1) the
// platform's accessibility must come on, so that the checks of the events an installed update
// handler records run instead of being skipped. Elsewhere (offscreen) Qt drops every event
// before a handler sees it, and only the state a reader would ask for can be checked.
inline bool screenReaderBusExpected() {
    return qEnvironmentVariableIntValue("VELKA_SCREEN_READER_BUS") == 1;
}

// For initTestCase: fails the run that promised a screen reader's bus but has none.
#define VELKA_REQUIRE_SCREEN_READER_BUS()                                                          \
    do {                                                                                           \
        if (screenReaderBusExpected())                                                             \
            QTRY_VERIFY2(QAccessible::isActive(), "the accessibility bus never came on");          \
    } while (false)
