// The velto program: prepares the process, then hands the window to the application library.

#include "app_entry.h"
#include "run_host.h"

#include <QApplication>

#ifdef Q_OS_WIN
#include "debug_console.h"
#include "win_text.h"

#include <objbase.h>
#include <windows.h>

#include <string>
#include <vector>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    velto::win::PrepareConsole(IsDebuggerPresent() != FALSE);
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    // Arguments strictly as UTF-8; a damaged one arrives empty instead of altered.
    const std::vector<std::string> arguments = velto::win::CommandLineArguments();
    QStringList argumentList;
    for (const std::string &argument : arguments)
        argumentList << QString::fromStdString(argument);

    // Qt reads the real command line itself on Windows; argv only has to be well formed.
    wchar_t modulePath[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, modulePath, MAX_PATH);
    std::string program = velto::win::WideToUtf8(modulePath);
    char *argv[] = {program.data(), nullptr};
    int argc = 1;

    // COM is uninitialised after the loop and before the window goes; when the window cannot be
    // set up the process ends with COM left as it is.
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("velto"));
    return velto::runHost(app, velto::appMain, argumentList, [com] {
        if (SUCCEEDED(com))
            CoUninitialize();
    });
}

#else

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("velto"));
    return velto::runHost(app, velto::appMain, QCoreApplication::arguments().mid(1));
}

#endif
