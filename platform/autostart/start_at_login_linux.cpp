#include "start_at_login.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace velto {
namespace {

// The user's configuration folder by the XDG rule: $XDG_CONFIG_HOME when absolute, else ~/.config.
QString configHome()
{
    const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg))
        return xdg;
    return QDir::homePath() + QStringLiteral("/.config");
}

// One argument of an Exec line, quoted by the desktop entry rules, then escaped for the file.
QString execArgument(const QString &argument)
{
    QString quoted;
    for (const QChar c : argument) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
    }
    quoted = u'"' + quoted + u'"';
    quoted.replace(u'%', QStringLiteral("%%"));
    return quoted.replace(u'\\', QStringLiteral("\\\\"));
}

} // namespace

StartAtLogin::StartAtLogin(QString program, QString argument)
    : m_program(std::move(program)), m_argument(std::move(argument))
{
}

bool StartAtLogin::supported()
{
    return true;
}

QString StartAtLogin::location() const
{
    return configHome() + QStringLiteral("/autostart/velto.desktop");
}

bool StartAtLogin::isEnabled() const
{
    return QFile::exists(location());
}

bool StartAtLogin::setEnabled(bool on) const
{
    const QString path = location();
    if (!on)
        return !QFile::exists(path) || QFile::remove(path);
    // The desktop runs Exec without our search path: only an absolute program will do.
    if (!QDir::isAbsolutePath(m_program))
        return false;
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QString exec = execArgument(QDir::cleanPath(m_program));
    if (!m_argument.isEmpty())
        exec += u' ' + execArgument(m_argument);
    const QString entry = QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Name=Velto\n"
                                         "Exec=%1\n"
                                         "Icon=velto\n"
                                         "Terminal=false\n"
                                         "X-GNOME-Autostart-enabled=true\n")
                              .arg(exec);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(entry.toUtf8());
    return file.commit();
}

} // namespace velto
