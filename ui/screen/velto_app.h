#pragma once

#include "home_page_state.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <chrono>

namespace velto {

class HomePage;

// The application's root: title "Velto VPN", the dark palette, the fonts, and the one screen,
// HomePage, filling it. The app (app/app_entry.cpp) creates it with the tunnel and the store it owns and puts it
// in the host's window; it also recovers the proxy before the window shows and shuts the tunnel
// down when the program quits. Closing the window alone leaves the tunnel as it is.
class VeltoApp : public QWidget {
    Q_OBJECT
public:
    struct Options {
        HomeOptions home;       // the lent tunnel and store, gateway, time limits, poll interval, URL opener
    };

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
