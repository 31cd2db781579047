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

} // namespace velto::messages
