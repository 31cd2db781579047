/*
 * Turns the tunnel state and the account status into ready texts and colours, without keeping
 * state or drawing anything. A missing status gives no notice and a card with only the unavailable
 * text. Account states are matched as exact strings, so an unknown one takes the fallback of each
 * function.
 */
#include "status_display.h"

#include "colour.h"
#include "display_format.h"
#include "texts.h"
#include "theme.h"

#include <QList>
#include <QPair>

namespace velto {

namespace {

// Everything but active and suspended is rose, including states not known here.
QColor chipColorOf(const QString &state)
{
    if (state == QLatin1String("active"))
        return QColor::fromRgba(theme::statusGreen);
    if (state == QLatin1String("suspended"))
        return QColor::fromRgba(theme::statusAmber);
    return QColor::fromRgba(theme::statusRose);
}

// Gives nothing for an unknown state and leaves the fallback to the caller: the card shows the raw
// state, the notice leaves the label out.
std::optional<QString> stateLabel(const QString &state)
{
    static const QList<QPair<QString, QString>> labels = {
        {QStringLiteral("active"), strings::labelActive},
        {QStringLiteral("expired"), strings::labelExpired},
        {QStringLiteral("quota"), strings::labelQuota},
        {QStringLiteral("suspended"), strings::labelSuspended},
        {QStringLiteral("banned"), strings::labelBanned},
        {QStringLiteral("disabled"), strings::labelDisabled},
    };
    for (const auto &[key, label] : labels)
        if (key == state)
            return label;
    return std::nullopt;
}

} // namespace

StatusLine statusLineFor(VpnState state)
{
    switch (state) {
    case VpnState::Connecting:
        return {strings::lineConnecting, withAlpha(theme::white, 0.70)};
    case VpnState::Connected:
        return {strings::lineConnected, QColor::fromRgba(theme::amber)};
    case VpnState::Error:
        return {strings::lineError, QColor::fromRgba(theme::statusRed)};
    // Disconnected shares the return after the switch. With no default case, compilers can warn
    // when a new state is not handled.
    case VpnState::Disconnected:
        break;
    }
    return {strings::lineDisconnected, withAlpha(theme::white, 0.70)};
}

std::optional<Notice> noticeFor(const std::optional<StatusInfo> &info)
{
    if (!info)
        return std::nullopt;
    Notice n;
    // An active account gets a notice only for an announcement; its notes are not looked at.
    if (info->state == QLatin1String("active")) {
        if (info->announce.isEmpty())
            return std::nullopt;
        n.fill = withAlpha(theme::orange, 0.08);
        n.border = withAlpha(theme::orange, 0.35);
        n.firstLine = strings::announcePrefix + info->announce;
        n.firstColor = QColor::fromRgba(theme::white);
        n.firstLineHeight = 1.6;
        return n;
    }
    const QString &state = info->state;
    // The notice chooses its colour separately from the chip's chipColorOf().
    const bool amber = state == QLatin1String("suspended") || state == QLatin1String("quota");
    const QRgb c = amber ? theme::statusAmber : theme::statusRose;
    QString symbol = strings::symbolOther;
    if (state == QLatin1String("banned"))
        symbol = strings::symbolBanned;
    else if (state == QLatin1String("expired"))
        symbol = strings::symbolExpired;
    else if (state == QLatin1String("quota"))
        symbol = strings::symbolQuota;
    else if (state == QLatin1String("suspended"))
        symbol = strings::symbolSuspended;
    // The user note replaces the state label. With neither, the line stays empty and the notice
    // shows just the symbol and a space.
    QString line;
    if (!info->userNote.isEmpty())
        line = info->userNote;
    else if (const auto label = stateLabel(state))
        line = strings::accountStatePrefix + *label;
    n.fill = withAlpha(c, 0.10);
    n.border = withAlpha(c, 0.45);
    n.firstLine = symbol + QLatin1Char(' ') + line;
    n.firstColor = QColor::fromRgba(c);
    n.firstBold = true;
    if (!info->adminNote.isEmpty())
        n.adminLine = strings::adminNotePrefix + info->adminNote;
    return n;
}

StatusCardContent statusCardFor(const std::optional<StatusInfo> &info)
{
    StatusCardContent card;
    if (!info) {
        card.unavailableText = strings::statusUnavailable;
        return card;
    }
    card.available = true;
    card.chipLabel = stateLabel(info->state).value_or(info->state);
    card.chipColor = chipColorOf(info->state);
    // A missing number of days selects the not-started text; zero is still shown as a number.
    card.days = info->daysLeft
        ? strings::daysPrefix + QString::number(*info->daysLeft) + strings::daysSuffix
        : strings::daysNotStarted;
    // A quota that is missing, zero or negative counts as none: barFraction stays unset, which
    // makes the panel draw plain text instead of a bar.
    if (!info->quota || *info->quota <= 0) {
        card.usedText = strings::usedPrefix + formatBytes(info->used);
    } else {
        // Used as a fraction, not a percentage: 0.5 is a half-filled orange bar, 0.9 is still
        // orange and 0.95 is rose. It is not limited here; the panel clamps it when drawing.
        const double pct = info->quotaPct().value_or(0.0);
        card.barFraction = pct;
        card.barColor = QColor::fromRgba(pct > 0.9 ? theme::statusRose : theme::orange);
        card.barText = formatBytesIsolated(info->used) + strings::usedOf + formatBytesIsolated(*info->quota);
    }
    // Without a positive limit, devices stays empty and the card drops the item.
    if (info->maxIps > 0)
        card.devices = strings::devicesPrefix + QString::number(info->devicesOnline)
            + strings::devicesSeparator + QString::number(info->maxIps);
    return card;
}

} // namespace velto
