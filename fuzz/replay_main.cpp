// Runs a fuzz target over files (or every file in folders) named on the command line, for
// builds without libFuzzer.
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cstdint>
#include <cstdio>

// Defined by the one fuzz target linked into this program.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

int main(int argc, char *argv[]) {
    int ran = 0;
    for (int i = 1; i < argc; ++i) {
        QStringList files;
        const QString path = QString::fromLocal8Bit(argv[i]);
        // Folders are searched with their subfolders; any other path is taken as a file, so a
        // missing one fails at the open below.
        if (QFileInfo(path).isDir()) {
            QDirIterator it(path, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext())
                files << it.next();
        } else {
            files << path;
        }
        for (const QString &file : files) {
            QFile input(file);
            // One unreadable file ends the whole replay with 1, leaving later inputs unrun.
            if (!input.open(QIODevice::ReadOnly)) {
                std::fprintf(stderr, "cannot read %s\n", qPrintable(file));
                return 1;
            }
            const QByteArray bytes = input.readAll();
            LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(bytes.constData()),
                                   static_cast<size_t>(bytes.size()));
            ++ran;
        }
    }
    std::printf("replayed %d inputs\n", ran);
    // Replaying nothing counts as failure, so an empty folder or a missing argument does not look
    // like a pass.
    return ran > 0 ? 0 : 1;
}
