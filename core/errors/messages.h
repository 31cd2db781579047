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

// Tunnel controller.
inline const QString serversSuffix = QStringLiteral(" سرور");
#ifdef Q_OS_WIN
inline const QString coreMissing = QStringLiteral("sing-box.exe کنار برنامه نیست");
#else
inline const QString coreMissing = QStringLiteral("sing-box کنار برنامه نیست");
#endif
inline const QString coreDidNotStart = QStringLiteral("هسته sing-box بالا نیامد (کانفیگ را چک کن)");

} // namespace velto::messages
