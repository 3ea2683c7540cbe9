/*
 * Registers the two icon fonts on first use and turns single code points into text or icons drawn
 * with them. Every request goes through family(), where an empty name marks a font that did not
 * load; symbolText and symbolIcon test for it first and return their fallbacks.
 */
#include "material_symbols.h"

#include "font_loader.h"
#include "text_theme.h"

#include <QFontDatabase>
#include <QPainter>
#include <QPixmap>
#include <QtMath>

namespace velka::theme {

namespace {

struct SymbolFonts {
    QString outlined;
    QString rounded;
};

QString registerFont(const QString &file) {
    const int id = QFontDatabase::addApplicationFont(fontFolderBesideExecutable() + u'/' + file);
    if (id < 0)
        return {};
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    // value(0) of an empty list is an empty string, the same answer as a failed registration.
    return families.value(0);
}

const SymbolFonts &fonts() {
    // A failure is kept like a success: the files are not tried again while the program runs.
    static const SymbolFonts loaded{registerFont(QStringLiteral("MaterialSymbolsOutlined.ttf")),
                                    registerFont(QStringLiteral("MaterialSymbolsRounded.ttf"))};
    return loaded;
}

const QString &family(SymbolStyle style) {
    return style == SymbolStyle::Outlined ? fonts().outlined : fonts().rounded;
}

} // namespace

bool symbolFontAvailable(SymbolStyle style) {
    return !family(style).isEmpty();
}

QFont symbolFont(SymbolStyle style, qreal size) {
    QFont font(family(style));
    setLogicalPixelSize(font, size);
    font.setWeight(QFont::Normal);
    return font;
}

QString symbolText(SymbolStyle style, char32_t glyph, const QString &fallback) {
    if (!symbolFontAvailable(style))
        return fallback;
    return QString::fromUcs4(&glyph, 1);
}

QIcon symbolIcon(SymbolStyle style, char32_t glyph, qreal size, const QColor &color) {
    if (!symbolFontAvailable(style))
        return {};
    constexpr qreal kRatio = 2;
    // Sized in device pixels and rounded up: 20 gives 40 by 40, 12.3 gives 25 by 25. With the
    // ratio set, the painter below works in logical pixels.
    QPixmap pixmap(QSize(qCeil(size * kRatio), qCeil(size * kRatio)));
    pixmap.setDevicePixelRatio(kRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(symbolFont(style, size));
    painter.setPen(color);
    painter.drawText(QRectF(0, 0, size, size), Qt::AlignCenter, QString::fromUcs4(&glyph, 1));
    // Painting ends before the icon takes its copy, since copies of a pixmap share their data.
    painter.end();
    return QIcon(pixmap);
}

} // namespace velka::theme
