#pragma once

#include <QString>

#include <functional>

namespace velka {

// Diagnostic console lines ("🌐 [API Config] ..."). They go to standard output as UTF-8;
// tests may divert them to read what was said.
void consoleLine(const QString &line);

using ConsoleSink = std::function<void(const QString &line)>;

// Replaces where lines go; an empty sink restores standard output. Returns the previous sink.
ConsoleSink setConsoleSink(ConsoleSink sink);

} // namespace velka
