/*
 * Keeps the last state seen and compares it with the tunnel's at each changed() signal, so that
 * dropped() reports transitions, not states.
 */
#include "drop_watch.h"

#include "vpn_controller.h"

namespace velto {

DropWatch::DropWatch(VpnController *tunnel, QObject *parent)
    : QObject(parent), m_tunnel(tunnel), m_last(tunnel ? tunnel->state() : VpnState::Disconnected)
{
    if (tunnel)
        QObject::connect(tunnel, &VpnController::changed, this, &DropWatch::onChanged);
}

void DropWatch::expectUnattendedConnect()
{
    m_unattended = true;
}

void DropWatch::onChanged()
{
    const VpnState now = m_tunnel->state();
    const VpnState before = m_last;
    // Stored before any emit, so a slot that changes the tunnel and re-enters here compares
    // against the new state.
    m_last = now;
    // Message changes within one state are not a new drop.
    if (now == before)
        return;
    if (before == VpnState::Connected && !m_tunnel->stopping()) {
        emit dropped(true, m_tunnel->message());
        return;
    }
    if (before == VpnState::Connecting) {
        const bool unattended = m_unattended;
        // Success uses the flag up too.
        m_unattended = false;
        if (unattended && now == VpnState::Error)
            emit dropped(false, m_tunnel->message());
    }
}

} // namespace velto
