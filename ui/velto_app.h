#pragma once

#include "ui/home_page_state.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <chrono>

namespace velto {

class HomePage;

// The application's root: title "Velto VPN", the dark palette, the fonts, and the one screen,
// HomePage, filling it. The host creates it (no arguments needed) and puts it in its window.
//
// The host is also the one to call VpnController::recoverProxy() before showing the window, and
// shutdown() when the program quits; closing the window alone leaves the tunnel as it is.
class VeltoApp : public QWidget {
    Q_OBJECT
public:
    struct Options {
        HomeOptions home;       // gateway, time limits, poll interval, tunnel, URL opener
        QString storeFolder;    // empty: the per-user data folder (tests give a temporary one)
    };

    explicit VeltoApp(QWidget *parent = nullptr);
    explicit VeltoApp(Options options, QWidget *parent = nullptr);
    ~VeltoApp() override;

    HomePage *home() const { return m_home; }

    // For quit: switches the proxy off and stops the core, within about `deadline`. Never throws.
    QCoro::Task<> shutdown(std::chrono::milliseconds deadline = std::chrono::milliseconds(3000));

    // Registers the bundled Vazirmatn faces once per process; true when they are available.
    static bool loadFonts();
    // The screen's palette: dark, orange primary, amber secondary.
    static QPalette palette();

private:
    HomePage *m_home = nullptr;
};

} // namespace velto
