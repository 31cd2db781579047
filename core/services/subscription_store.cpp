#include "subscription_store.h"

#include "messages.h"
#include "preference_store.h"
#include "text_codec.h"

#include <QRegularExpression>
#include <QUrl>

namespace velto {

namespace {

// The status address: scheme, host, the port unless it is the scheme's default, then
// "/s/status/" and the token. Query and fragment stay behind.
QString statusAddress(const QUrl &link, const QString &token)
{
    const int defaultPort = link.scheme() == QLatin1String("https") ? 443 : 80;
    QUrl status;
    status.setScheme(link.scheme());
    status.setHost(link.host());
    if (link.port() != -1 && link.port() != defaultPort)
        status.setPort(link.port());
    status.setPath(QStringLiteral("/s/status/") + token);
    // Through QUrl so an IPv6 host keeps its brackets.
    return status.toString(QUrl::FullyEncoded);
}

} // namespace

QCoro::Task<std::optional<QString>> SubscriptionStore::saveLink(PreferenceStore &store, QString text)
{
    const QByteArray utf8 = text.toUtf8();
    const std::string_view trimmedBytes = trimText(std::string_view(utf8.constData(), size_t(utf8.size())));
    const QString trimmed = QString::fromUtf8(trimmedBytes.data(), qsizetype(trimmedBytes.size()));

    if (!trimmed.startsWith(QLatin1String("http://")) && !trimmed.startsWith(QLatin1String("https://")))
        co_return messages::linkInvalid;

    const QUrl url(trimmed, QUrl::TolerantMode);
    if (!url.isValid() || url.host().isEmpty())
        co_return messages::linkInvalid;

    // The normalised path: escapes of unreserved characters read as the characters, all other
    // escapes kept, so "%2F" never passes for "/".
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("/s/([A-Za-z0-9_-]{10,40})/?")));
    const QRegularExpressionMatch match = pattern.match(url.path(QUrl::FullyEncoded));
    if (!match.hasMatch())
        co_return messages::linkPathInvalid;

    const QString status = statusAddress(url, match.captured(1));
    store.write(keys::subUrl, trimmed);
    store.write(keys::statusUrl, status);
    co_return std::nullopt;
}

QCoro::Task<bool> SubscriptionStore::isConfigured(const PreferenceStore &store)
{
    co_return store.read(keys::subUrl).has_value();
}

QCoro::Task<void> SubscriptionStore::signOut(PreferenceStore &store)
{
    store.clear();
    // Copies of a damaged store still hold the link and its token.
    store.removeSetAsideCopies();
    co_return;
}

} // namespace velto
