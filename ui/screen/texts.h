/*
 * Holds the fixed wording of the screen as shared constants, so that widgets refer to a name and
 * the text changes in one place. Some entries are whole sentences, others are pieces to be joined
 * with a value, and those carry their own spaces. The literals are not ASCII, so the compiler has
 * to read the source as UTF-8 or they come out garbled.
 */
#pragma once

#include <QString>

// Every text of the screen, named once. The Persian ones are shown exactly as written here.
namespace velto::strings {

inline const QString appTitle = QStringLiteral("Velto VPN");
// Wordmark measures this and the tagline for its size hint, so a longer text here also widens that
// widget.
inline const QString wordmark = QStringLiteral("VELTO");
inline const QString tagline = QStringLiteral("SPACE-GRADE PRIVACY");

// Dialogs.
inline const QString signOutTitle = QStringLiteral("خروج از حساب");
inline const QString signOutCancel = QStringLiteral("انصراف");
inline const QString signOutConfirm = QStringLiteral("خروج");
// The trailing space is part of the text: it sets apart whatever is appended.
inline const QString updateTitlePrefix = QStringLiteral("نسخه جدید ");
inline const QString updateDefaultNotes = QStringLiteral("یک نسخه جدید از برنامه منتشر شده است.");
inline const QString signOutBody = QStringLiteral("لینک اشتراک از این دستگاه پاک می‌شود.");
inline const QString updateLater = QStringLiteral("بعداً");
inline const QString updateDownload = QStringLiteral("دانلود نسخه جدید");

// Account states.
inline const QString labelActive = QStringLiteral("فعال");
inline const QString labelExpired = QStringLiteral("منقضی");
inline const QString labelQuota = QStringLiteral("اتمام حجم");
inline const QString labelSuspended = QStringLiteral("تعلیق موقت");
inline const QString labelBanned = QStringLiteral("مسدود");
inline const QString labelDisabled = QStringLiteral("غیرفعال");

// Status line, one per tunnel state.
inline const QString lineDisconnected = QStringLiteral("برای اتصال لمس کن");
// Ends in the single ellipsis character, not three dots, so a comparison with typed dots fails.
inline const QString lineConnecting = QStringLiteral("در حال اتصال…");
inline const QString lineConnected = QStringLiteral("متصل شد");
inline const QString lineError = QStringLiteral("خطا در اتصال");

// Notice.
inline const QString announcePrefix = QStringLiteral("📢 ");
inline const QString symbolBanned = QStringLiteral("🚫");
inline const QString symbolExpired = QStringLiteral("⌛");
inline const QString symbolQuota = QStringLiteral("📦");
// Two code units, the pause sign and a variation selector that asks for the emoji form. The
// hourglass above is one unit and the other symbols are surrogate pairs, so code must not assume a
// common length.
inline const QString symbolSuspended = QStringLiteral("⏸️");
inline const QString symbolOther = QStringLiteral("🛑");
inline const QString accountStatePrefix = QStringLiteral("وضعیت حساب: ");
inline const QString adminNotePrefix = QStringLiteral("پیام ادمین: ");

// Status card.
inline const QString statusUnavailable = QStringLiteral("سرور وضعیت در دسترس نیست");
inline const QString daysNotStarted = QStringLiteral("⏳ شروع با اولین اتصال");
inline const QString daysPrefix = QStringLiteral("⏳ ");
// Prefix and suffix go around a number, as in "⏳ 12 روز"; the space before the word is in this
// piece.
inline const QString daysSuffix = QStringLiteral(" روز");
inline const QString usedPrefix = QStringLiteral("مصرف: ");
inline const QString usedOf = QStringLiteral(" از ");
// The spaces make the slash a word of its own. In a Persian paragraph readingText then keeps "1 /
// 3" together as one left-to-right isolate.
inline const QString devicesSeparator = QStringLiteral(" / ");
inline const QString devicesPrefix = QStringLiteral("🖥 ");

// Link form.
inline const QString activate = QStringLiteral("فعالسازی");
inline const QString linkHint = QStringLiteral("لینک اشتراک را اینجا وارد کنید");
// Has no right-to-left letter, so it reads left to right and gets no isolates, unlike the Persian
// hint above.
inline const QString linkExample = QStringLiteral("https://example.com/s/TOKEN");

// Tray menu and the desktop notification.
inline const QString trayConnect = QStringLiteral("اتصال");
inline const QString trayDisconnect = QStringLiteral("قطع اتصال");
inline const QString trayShowWindow = QStringLiteral("نمایش پنجره");
inline const QString trayStartAtLogin = QStringLiteral("اجرا هنگام ورود به سیستم");
inline const QString trayConnectAtStart = QStringLiteral("اتصال خودکار هنگام اجرا");
inline const QString trayQuit = QStringLiteral("خروج از برنامه");
inline const QString dropTitle = QStringLiteral("اتصال قطع شد");
inline const QString dropBody = QStringLiteral("اتصال بدون درخواست شما قطع شد.");
inline const QString autoConnectFailedTitle = QStringLiteral("اتصال خودکار انجام نشد");

} // namespace velto::strings
