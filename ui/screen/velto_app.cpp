/*
 * Builds the root widget: fonts first, then locale, palette and default font, and last the home
 * page that fills the window. The order matters because child widgets take over the palette, font
 * and locale of their parent. Shutdown is handed on to the tunnel that the home page's state
 * refers to.
 */
#include "velto_app.h"

#include "colour.h"
#include "home_page.h"
#include "texts.h"
#include "theme.h"
#include "ui_font.h"

#include <QFontDatabase>
#include <QLocale>
#include <QPointer>
#include <QResource>
#include <QVBoxLayout>

// Q_INIT_RESOURCE declares a function and so cannot be used inside a namespace; this wrapper stays
// at global scope for loadFonts to call.
static void initVeltoResources()
{
    Q_INIT_RESOURCE(velto);
}

namespace velto {

bool VeltoApp::loadFonts()
{
    // The static initialiser runs once, and later calls return its stored result, so a failed load
    // is not tried again.
    static const bool loaded = [] {
        initVeltoResources();
        bool ok = true;
        for (const char *face : {"Regular", "Bold", "ExtraLight"}) {
            const QResource file(QStringLiteral(":/assets/fonts/Vazirmatn-%1.ttf").arg(QLatin1String(face)));
            // Registered by path, a font is read into memory twice (once for the font list, once
            // for the glyphs). The bytes compiled into the program serve both without a copy; only
            // the pages the glyphs are read from become resident.
            const QByteArray bytes = file.compressionAlgorithm() == QResource::NoCompression
                ? QByteArray::fromRawData(reinterpret_cast<const char *>(file.data()), file.size())
                : file.uncompressedData();
            // The call stands before "&& ok" so that one failed face does not keep the remaining
            // ones from being registered.
            ok = QFontDatabase::addApplicationFontFromData(bytes) >= 0 && ok;
        }
        return ok;
    }();
    return loaded;
}

QPalette VeltoApp::palette()
{
    const QColor background = QColor::fromRgba(theme::background);
    const QColor surface = QColor::fromRgba(theme::surface);
    const QColor primary = QColor::fromRgba(theme::orange);
    QPalette p;
    // Setting the three groups alike keeps the colours from changing when the window loses focus
    // or a widget is disabled.
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(group, QPalette::Window, background);
        p.setColor(group, QPalette::WindowText, Qt::white);
        p.setColor(group, QPalette::Base, surface);
        p.setColor(group, QPalette::AlternateBase, surface);
        p.setColor(group, QPalette::Text, Qt::white);
        p.setColor(group, QPalette::PlaceholderText, withAlpha(theme::white, 0.24));
        p.setColor(group, QPalette::Button, primary);
        p.setColor(group, QPalette::ButtonText, Qt::black);
        p.setColor(group, QPalette::Highlight, primary);
        p.setColor(group, QPalette::HighlightedText, Qt::black);
        p.setColor(group, QPalette::Link, QColor::fromRgba(theme::amber));
        p.setColor(group, QPalette::ToolTipBase, surface);
        p.setColor(group, QPalette::ToolTipText, Qt::white);
    }
    return p;
}

VeltoApp::VeltoApp(Options options, QWidget *parent) : QWidget(parent)
{
    // The result is not checked: the window is built even if a face fails to load.
    loadFonts();
    setWindowTitle(strings::appTitle);
    // One declared locale, English (United States): rows run from the left.
    setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    setLayoutDirection(Qt::LeftToRight);
    // palette() is this class's static function, which hides the QWidget getter of the same name.
    QWidget::setPalette(palette());
    setAutoFillBackground(true);
    setFont(uiFont(14));
    resize(1280, 720);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_home = new HomePage(std::move(options.home), this);
    layout->addWidget(m_home);
}

VeltoApp::~VeltoApp() = default;

QCoro::Task<> VeltoApp::shutdown(std::chrono::milliseconds deadline)
{
    QPointer<VeltoApp> self(this);
    if (!self->m_home)
        co_return;
    // No member of this widget is read after the await resumes.
    co_await m_home->state().vpn().shutdown(deadline);
}

} // namespace velto
