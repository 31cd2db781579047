#pragma once

#include <QString>

// Persian texts that the core hands to the user, named once.
namespace velto::messages {

// Subscription link and loader.
inline const QString linkNotSet = QStringLiteral("لینک اشتراک تنظیم نشده");
inline const QString linkNoAnswerPrefix = QStringLiteral("لینک اشتراک پاسخ نداد (کد ");
inline const QString noServers = QStringLiteral("سروری پیدا نشد (اینترنت یا API را چک کن)");
inline const QString linkInvalid = QStringLiteral("لینک اشتراک نامعتبر است");
inline const QString linkPathInvalid = QStringLiteral("لینک اشتراک نامعتبر است (باید …/s/TOKEN باشد)");

// Preference store: a file-system failure, followed by " (" and the path and ")".
inline const QString storeFolderFailed = QStringLiteral("پوشه تنظیمات ساخته نشد");
inline const QString storeWriteFailed = QStringLiteral("تنظیمات ذخیره نشد");

// Tunnel controller.
inline const QString serversSuffix = QStringLiteral(" سرور");
#ifdef Q_OS_WIN
inline const QString coreMissing = QStringLiteral("sing-box.exe کنار برنامه نیست");
#else
inline const QString coreMissing = QStringLiteral("sing-box کنار برنامه نیست");
#endif
// Linux, where the core is also looked for on the search path: %1 the program's folder, %2 the
// folders of PATH that were searched.
inline const QString coreMissingBeside = QStringLiteral("sing-box کنار برنامه (%1) نیست");
inline const QString coreMissingBesideOrOnPath =
    QStringLiteral("sing-box نه کنار برنامه (%1) هست و نه در پوشه‌های PATH (%2)");
inline const QString coreDidNotStart = QStringLiteral("هسته sing-box بالا نیامد (کانفیگ را چک کن)");
inline const QString coreStopped = QStringLiteral("اتصال قطع شد: هسته sing-box متوقف شد");

} // namespace velto::messages
