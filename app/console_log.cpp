/*
 * Sends diagnostic lines to an installed sink, or to standard output when there is none. The sink
 * lives in a function-local static shared by both functions.
 */
#include "console_log.h"

#include <cstdio>

namespace velka {

namespace {
ConsoleSink &currentSink() {
    static ConsoleSink sink;
    return sink;
}
} // namespace

void consoleLine(const QString &line) {
    if (const auto &sink = currentSink()) {
        sink(line);
        return;
    }
    const QByteArray bytes = line.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fputc('\n', stdout);
    // Flushing per line makes the text appear at once even when output is buffered, as it is into
    // a pipe.
    std::fflush(stdout);
}

ConsoleSink setConsoleSink(ConsoleSink sink) {
    ConsoleSink previous = std::move(currentSink());
    currentSink() = std::move(sink);
    return previous;
}

} // namespace velka
