#pragma once

#include "vpn_state.h"

#include <QObject>
#include <QPointer>
#include <QString>

namespace velto {

class VpnController;

// Tells when the tunnel ends without the user asking: it leaves `connected` while no disconnect
// runs (the core died), or a connect that the program started by itself fails. Once per drop; a
// disconnect the user asked for, or the quit, never counts.
class DropWatch : public QObject {
    Q_OBJECT

public:
    explicit DropWatch(VpnController *tunnel, QObject *parent = nullptr);

    // The next connect is the program's own (connect at start): nobody is watching it.
    void expectUnattendedConnect();

signals:
    // `wasUp`: the tunnel had been connected (else a connect of the program's own failed);
    // `message` is the tunnel's right after.
    void dropped(bool wasUp, const QString &message);

private:
    void onChanged();

    QPointer<VpnController> m_tunnel;
    VpnState m_last;
    bool m_unattended = false;
};

} // namespace velto
