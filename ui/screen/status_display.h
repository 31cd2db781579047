#pragma once

#include "status_service.h"
#include "vpn_state.h"

#include <QColor>
#include <QString>

#include <optional>

namespace velto {

// The status line for one tunnel state.
struct StatusLine {
    QString text;
    QColor color;
};

// The notice box: an announcement, or why the account is not active.
struct Notice {
    QColor fill;
    QColor border;
    QString firstLine;
    QColor firstColor;
    bool firstBold = false;
    double firstLineHeight = 0;  // times the font size; 0 keeps the font's own
    QString adminLine;           // empty: no second line
};

// What the status card shows.
struct StatusCardContent {
    bool available = false;  // false: only the unavailable text
    QString unavailableText;
    QString chipLabel;
    QColor chipColor;
    QString days;
    QString usedText;                  // traffic without a quota; empty when the bar is shown
    std::optional<double> barFraction; // traffic against a quota
    QColor barColor;
    QString barText;
    QString devices;                   // empty: no devices item
};

StatusLine statusLineFor(VpnState state);
// No notice for an active account without an announcement, nor without an answer.
std::optional<Notice> noticeFor(const std::optional<StatusInfo> &info);
StatusCardContent statusCardFor(const std::optional<StatusInfo> &info);

} // namespace velto
