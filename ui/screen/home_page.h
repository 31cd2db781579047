#pragma once

#include "picture_cache.h"
#include "home_layout.h"
#include "home_page_state.h"
#include "home_scene.h"
#include "overlay_dialog.h"
#include "astro_painter.h"
#include "space_painter.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QScrollArea;

namespace velto {

class LinkForm;
class SignOutButton;
class Spinner;
class StatusPanel;
class Wordmark;

// The one screen. It owns its state and its scene and shows them in one of three modes; the layers, from the
// bottom up: backdrop, wordmark, sign-out button, then the spinner, the link form, or the
// astronaut, the orb and the status column.
class HomePage : public QWidget {
    Q_OBJECT
public:
    enum class Mode { Waiting, LinkEntry, Main };

    explicit HomePage(HomeOptions options = {}, QWidget *parent = nullptr);
    ~HomePage() override;

    HomePageState &state() { return *m_state; }
    HomeScene &scene() { return *m_scene; }
    // Ticks per frame of the slow layers, the stars and the astronaut afloat: more than one at rest.
    int starStride() const { return m_sky->stride(); }
    int astroStride() const { return m_afloat->stride(); }
    Mode mode() const;
    HomeGeometry geometry() const { return m_geometry; }

    // The parts a test drives or looks at.
    QWidget *orbButton() const { return m_orbButton; }
    LinkForm *linkForm() const { return m_form; }
    StatusPanel *statusPanel() const { return m_status; }
    SignOutButton *signOutButton() const { return m_signOut; }
    Spinner *waitingSpinner() const { return m_spinner; }
    OverlayDialog *dialog() const { return m_dialog; }

    // Shows the state as it is now.
    void rebuild();

    // Nothing is in transition: the status line's cross-fade, the orb's flash and the astronaut's
    // walk are over and the glow has reached the tunnel's state.
    bool atRest() const;

Q_SIGNALS:
    // The screen has come to rest after a change (a rebuild or a transition) and a frame at rest
    // has been drawn since: what is on screen now is what the state shows. For scripts that
    // photograph the screen.
    void cameToRest();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void focusLinkField();
    QRegion starFree() const;
    void place();
    void onClock();
    void onFrame();
    // Every frame while anything moves fast; fewer at rest.
    void pace();
    QCoro::Task<std::optional<bool>> askSignOut();
    QCoro::Task<> showUpdate(UpdateInfo update);

    std::unique_ptr<HomeScene> m_scene;
    std::unique_ptr<HomePageState> m_state;
    HomeGeometry m_geometry;
    PictureCache m_iconPicture;  // the power icon over the orb
    QWidget *m_backdrop;
    Space::Follower *m_sky = nullptr;     // the stars' frames
    Astro::Follower *m_afloat = nullptr;  // the astronaut's frames
    Wordmark *m_wordmark;
    SignOutButton *m_signOut;
    Spinner *m_spinner;
    QScrollArea *m_scroll;
    LinkForm *m_form;
    QWidget *m_astroLayer;
    QWidget *m_orbLayer;
    QWidget *m_orbButton;
    StatusPanel *m_status;
    QPointer<OverlayDialog> m_dialog;
    bool m_changed = true;  // since the last frame
    const QObject *m_framedDialog = nullptr;  // the dialog over the last frame
    int m_restFrames = 0;   // frames in a row at rest with nothing changed
    static constexpr qint64 noTimer = -1;
    qint64 m_timerSecond = noTimer;  // the whole seconds the timer line shows
};

} // namespace velto
