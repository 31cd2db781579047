// Renders every kind of line of the status panel and the link form to PNG files, each over the
// screen's background, doubled in size: panel_gallery [folder]

#include "display_format.h"
#include "link_form.h"
#include "messages.h"
#include "overlay_dialog.h"
#include "status_panel.h"
#include "texts.h"
#include "theme.h"
#include "velto_app.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QTextStream>

using namespace velto;

namespace {

// The image has twice the widget's size in pixels and a device pixel ratio of 2, so painting stays
// in widget coordinates: a 560×260 panel fills 1120×520 pixels. DrawChildren without
// DrawWindowBackground leaves out the widget's own backdrop, so the fill made beforehand shows
// through.
QImage onBackground(QWidget &w)
{
    QImage image(w.size() * 2, QImage::Format_RGB32);
    image.setDevicePixelRatio(2);
    image.fill(QColor::fromRgba(theme::background));
    QPainter p(&image);
    w.render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

StatusInfo account(const char *state, std::optional<qint64> days, qint64 used, std::optional<qint64> quota)
{
    StatusInfo s;
    s.state = QString::fromLatin1(state);
    s.daysLeft = days;
    s.used = used;
    s.quota = quota;
    s.maxIps = 3;
    s.devicesOnline = 1;
    return s;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    VeltoApp::loadFonts();
    const QString folder = app.arguments().size() > 1 ? app.arguments().at(1) : QStringLiteral(".");
    if (!QDir().mkpath(folder))
        return 2;
    QTextStream out(stdout);
    auto save = [&](QWidget &w, const char *name) {
        const QString file = QDir(folder).filePath(QString::fromLatin1(name) + QStringLiteral(".png"));
        onBackground(w).save(file);
        out << file << '\n';
    };

    // Uses 14.71 GB of a 50 GiB quota and still has 23 days left, so the expired state appears
    // together with remaining time and traffic.
    StatusInfo expired = account("expired", 23, 14'710'000'000LL, 53'687'091'200LL);
    expired.adminNote = QStringLiteral("تمدید تا 12 روز دیگر");
    StatusInfo noQuota = account("suspended", std::nullopt, 0, std::nullopt);
    StatusInfo active = account("active", 23, 5'000'000, std::nullopt);
    active.announce = QStringLiteral("سرور جدید آلمان 2 اضافه شد.");

    struct Panel {
        const char *name;
        VpnState state;
        QString message;
        std::optional<StatusInfo> info;
    };
    // Each row pairs a different tunnel state with a different account state, so three pictures
    // cover three of each. The name becomes the file name.
    const Panel panels[] = {
        {"panel_connecting_expired", VpnState::Connecting, {}, expired},
        {"panel_connected_suspended", VpnState::Connected, QStringLiteral("3") + messages::serversSuffix, noQuota},
        {"panel_error_active", VpnState::Error, messages::coreMissing, active},
    };
    for (const Panel &p : panels) {
        StatusPanel panel;
        panel.resize(560, 260);
        panel.setTunnel(p.state, p.message);
        panel.setAccount(true, p.info);
        panel.setTimerText(formatElapsed(std::chrono::seconds(61)));
        // The fade is over at once here: the picture shows the settled line.
        panel.setTunnel(p.state, p.message);
        // The fade needs the event loop to advance, so events are processed here until it reports
        // 1.0; 50 ms limits each pass.
        while (panel.fadeProgress() < 1.0)
            app.processEvents(QEventLoop::AllEvents, 50);
        save(panel, p.name);
    }

    LinkForm form;
    form.present(false, messages::linkPathInvalid);
    // The size hint is read after present(), so that it can take the error text into account. The
    // width is at least 420 and the height is the hint's: 300×180 would become 420×180.
    form.resize(form.sizeHint().expandedTo(QSize(420, 0)));
    save(form, "form_link_error");

    OverlayDialog::Content content;
    content.title = strings::signOutTitle;
    content.body = strings::signOutBody;
    content.textAction = strings::signOutCancel;
    content.filledAction = strings::signOutConfirm;
    QWidget host;
    host.resize(460, 260);
    // The dialog is drawn as a child of host, since onBackground renders children; host also owns
    // it, so nothing deletes it here.
    auto *dialog = new OverlayDialog(content, &host);
    Q_UNUSED(dialog);
    save(host, "dialog_sign_out");
    return 0;
}
