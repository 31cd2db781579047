#pragma once

#include "picture_cache.h"
#include "home_layout.h"
#include "home_page_state.h"
#include "home_scene.h"
#include "overlay_dialog.h"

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

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void focusLinkField();
    QRegion starFree() const;
    void place();
    void onClock();
    QCoro::Task<std::optional<bool>> askSignOut();
    QCoro::Task<> showUpdate(UpdateInfo update);

    std::unique_ptr<HomeScene> m_scene;
    std::unique_ptr<HomePageState> m_state;
    HomeGeometry m_geometry;
    PictureCache m_iconPicture;  // the power icon over the orb
    QWidget *m_backdrop;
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
};

} // namespace velto
