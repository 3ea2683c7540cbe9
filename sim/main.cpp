// velka-sim: the local stand-in for the outside service. See sim/README.md for the options.

#include "sim_server.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

// Printed alone on stdout for --help, and on stderr below the message when the arguments are
// wrong.
const char usage[] =
    "usage: velka-sim [--port N] [--seed N] [--auto-approve] [--google-email EMAIL]\n"
    "                 [--offer-version V] [--update-payload DIR] [--update-archive FILE]\n"
    "                 [--update-signing-key BASE64] [--api-key KEY]\n"
    "                 [--client-id ID] [--client-secret SECRET] [--token-lifetime S]\n"
    "                 [--feed-interval MS] [--market open|delayed|closed|auto]\n"
    "                 [--themes N] [--freeze]\n"
    "                 [--night-futures auto|empty|unconfigured] [--no-realtime] [--quiet]\n"
    "                 [--fault ENDPOINT=FAULT]...\n";

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    // Looked for before parsing, so help appears even beside an option that would be refused. It
    // exits with 0, while bad arguments give 2 and a failed start gives 1.
    if (arguments.contains(QStringLiteral("--help")) || arguments.contains(QStringLiteral("-h"))) {
        std::fputs(usage, stdout);
        return 0;
    }
    velka::sim::SimOptions options;
    QString message;
    if (!velka::sim::parseSimArguments(arguments, &options, &message)) {
        std::fprintf(stderr, "velka-sim: %s\n%s", message.toUtf8().constData(), usage);
        return 2;
    }
    // Declared after app, so it is destroyed first, while the application object still exists.
    velka::sim::SimServer server;
    if (!server.start(options)) {
        std::fprintf(stderr, "velka-sim: %s\n", server.errorString().toUtf8().constData());
        return 1;
    }
    std::printf("🚀 [velka-sim] ready on %s (seed %u, offering %s)\n",
                server.baseUrl().toUtf8().constData(), options.seed,
                server.offeredVersion().toUtf8().constData());
    // Output to a pipe is buffered in blocks; without the flush, a program waiting for the ready
    // line might not see it while the event loop runs.
    std::fflush(stdout);
    return app.exec();
}
