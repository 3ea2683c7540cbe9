#include "main_desktop.h"

#include "config/desktop_env.h"
#include "console_log.h"
#include "font_loader.h"

#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QLocale>
#include <QPalette>
#include <QVBoxLayout>
#include <QWidget>

namespace velka::app {

namespace {

// Until the root screen exists: the light surface with one Korean line, so the font shows.
QWidget *buildPlaceholderRoot(QWidget *parent) {
    auto *root = new QWidget(parent);
    root->setObjectName(QStringLiteral("placeholderRoot"));
    root->setAutoFillBackground(true);
    QPalette palette = root->palette();
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::WindowText, QColor(0x1B, 0x1F, 0x28));
    root->setPalette(palette);

    auto *line = new QLabel(
        QStringLiteral("벨카 PC에 오신 것을 환영합니다. 장중 주도테마를 준비하고 있어요."), root);
    line->setObjectName(QStringLiteral("welcomeLine"));
    QFont font{QString::fromLatin1(kFontFamily)};
    font.setPixelSize(22);
    font.setWeight(QFont::Medium);
    line->setFont(font);
    line->setAlignment(Qt::AlignCenter);

    auto *layout = new QVBoxLayout(root);
    layout->addWidget(line);
    return root;
}

} // namespace

int main(QWidget *contentArea, const QStringList &arguments) {
    Q_UNUSED(arguments);
    // 1. The toolkit: the host has created the application object.
    if (qobject_cast<QApplication *>(QCoreApplication::instance()) == nullptr ||
        contentArea == nullptr)
        return 1;

    // 2. Font, all three weights or none.
    loadFontFamily(fontFolderBesideExecutable());

    // 3. Dates and numbers are formatted the Korean way everywhere.
    QLocale::setDefault(QLocale(QLocale::Korean, QLocale::SouthKorea));

    // 4. Deployment settings.
    try {
        config::loadDesktopEnv();
    } catch (const std::exception &error) {
        consoleLine(QStringLiteral("❌ [Startup] ") + QString::fromUtf8(error.what()));
        return 1;
    }

    // 5. The root.
    auto *layout = new QVBoxLayout(contentArea);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(buildPlaceholderRoot(contentArea));
    return 0;
}

} // namespace velka::app
