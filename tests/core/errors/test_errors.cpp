/*
 * Throws one exception of each kind with the same message and compares what errorText makes of it.
 * Only GeneralError gains the "Exception: " prefix; the other two show their text unchanged.
 */
#include "errors.h"

#include <QTest>

using namespace velto;

class TestErrors : public QObject {
    Q_OBJECT
private slots:
    void textOfEachKind_data()
    {
        // The number picks the exception thrown in textOfEachKind: 0 SubscriptionError, 1
        // GeneralError, anything else a plain std::runtime_error.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("expected");
        QTest::newRow("subscription") << 0 << QStringLiteral("لینک اشتراک نامعتبر است");
        QTest::newRow("general") << 1 << QStringLiteral("Exception: لینک اشتراک نامعتبر است");
        QTest::newRow("file system or process") << 2 << QStringLiteral("لینک اشتراک نامعتبر است");
    }
    void textOfEachKind()
    {
        QFETCH(int, kind);
        QFETCH(QString, expected);
        const QString message = QStringLiteral("لینک اشتراک نامعتبر است");
        try {
            if (kind == 0)
                throw SubscriptionError(message);
            if (kind == 1)
                throw GeneralError(message);
            // The Persian text passes through what() as UTF-8 bytes, so this row also checks that
            // errorText reads them back as UTF-8.
            throw std::runtime_error(message.toStdString());
        } catch (const std::exception &error) {
            QCOMPARE(errorText(error), expected);
        }
    }
};

QTEST_GUILESS_MAIN(TestErrors)
#include "test_errors.moc"
