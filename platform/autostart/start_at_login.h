#pragma once

#include <QString>

namespace velto {

// Whether the program starts with the user's session. The entry that the desktop reads at login
// (Windows: the Run value; Linux: the XDG autostart file) is the setting itself, so the two can
// never disagree.
class StartAtLogin {
public:
    // `program`: the absolute path of the executable to start; `argument`: what it is given (the
    // start to the tray).
    StartAtLogin(QString program, QString argument);

    // False on a system that has no such entry.
    static bool supported();

    bool isEnabled() const;
    // False when the entry could not be written or removed; it is then as it was.
    bool setEnabled(bool on) const;

    // Where the entry is: the file (Linux) or the registry value (Windows).
    QString location() const;

private:
    QString m_program;
    QString m_argument;
};

} // namespace velto
