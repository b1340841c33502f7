#include "ledger/LedgerLocation.h"
#include "ledger/LedgerSchema.h"
#include "ledger/RunLedger.h"
#include "settings/ztSettingsFile.h"

#include <QTemporaryDir>
#include <QtTest>

class TestLedgerLocation : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void parse_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected"); // engine|file|host|port|user|db, or the error
        QTest::newRow("file") << " /home/ann/ledger.sqlite "
                              << "sqlite|/home/ann/ledger.sqlite||||";
        QTest::newRow("url") << "postgresql://bureau@db.local:5433/ledger"
                             << "pg||db.local|5433|bureau|ledger";
        QTest::newRow("default port, no user") << "postgres://10.0.0.5/orvq"
                                               << "pg||10.0.0.5|5432||orvq";
        QTest::newRow("password refused") << "postgresql://bureau:secret@db/ledger"
                                          << "error:it holds a password";
        QTest::newRow("no database") << "postgresql://bureau@db/"
                                     << "error:names no database";
        QTest::newRow("no host") << "postgresql:///ledger"
                                 << "error:names no host";
        QTest::newRow("empty") << "  "
                               << "error:No run ledger is configured";
    }
    void parse() {
        QFETCH(QString, value);
        QFETCH(QString, expected);
        try {
            const TLedgerLocation l = ParseLedgerLocation(value);
            const QString got =
                QStringList{l.Engine == lenSQLite ? "sqlite" : "pg",
                            l.FilePath,
                            l.Host,
                            l.Engine == lenSQLite ? QString() : QString::number(l.Port),
                            l.User,
                            l.DatabaseName}
                    .join(u'|');
            QCOMPARE(got, expected);
            QVERIFY(!l.Display().contains(u"secret"));
        } catch (const ELedgerError& e) {
            QVERIFY2(expected.startsWith(u"error:"), qPrintable(e.Message()));
            QVERIFY2(e.Message().contains(expected.mid(6)), qPrintable(e.Message()));
            QVERIFY2(!e.Message().contains(u"secret"), qPrintable(e.Message()));
        }
    }

    // libpq's parameters as Qt's driver hands them on, and what is refused.
    void parameters_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("expected"); // connect options, or the error
        QTest::newRow("none") << ""
                              << "connect_timeout=10";
        QTest::newRow("verified TLS")
            << "?sslmode=verify-full&sslrootcert=/etc/orvq/ca.pem"
            << "sslmode='verify-full';sslrootcert='/etc/orvq/ca.pem';connect_timeout=10";
        QTest::newRow("client certificate, quoted")
            << "?SSLCert=/a/c.pem&sslkey=/home/ann/my%20key's%5C.pem&connect_timeout=3"
            << "sslcert='/a/c.pem';sslkey='/home/ann/my key\\'s\\\\.pem';connect_timeout='3'";
        QTest::newRow("unknown") << "?sslpassword=x"
                                 << "error:\"sslpassword\", which the ledger does not take";
        QTest::newRow("bad sslmode") << "?sslmode=maybe"
                                     << "error:sslmode is one of disable";
        QTest::newRow("timeout") << "?connect_timeout=soon"
                                 << "error:connect_timeout is a number of seconds";
        QTest::newRow("twice") << "?sslmode=require&sslmode=disable"
                               << "error:it gives \"sslmode\" twice";
        QTest::newRow("option smuggled") << "?sslrootcert=/a.pem;host=evil"
                                         << "error:is not a file name the ledger can pass on";
    }
    void parameters() {
        QFETCH(QString, query);
        QFETCH(QString, expected);
        try {
            const TLedgerLocation l =
                ParseLedgerLocation(u"postgresql://ann@db.example/orvq" + query);
            QCOMPARE(l.ConnectOptions(), expected);
            QCOMPARE(ParseLedgerLocation(l.Display()).ConnectOptions(), expected);
        } catch (const ELedgerError& e) {
            QVERIFY2(expected.startsWith(u"error:"), qPrintable(e.Message()));
            QVERIFY2(e.Message().contains(expected.mid(6)), qPrintable(e.Message()));
        }
    }

    void redacted_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("shown");
        QTest::newRow("password") << "postgresql://ledger:s3cret@db.example/orvq"
                                  << "postgresql://ledger:***@db.example/orvq";
        QTest::newRow("@ in it") << "postgres://:p@ss@db/x?sslmode=require"
                                 << "postgres://:***@db/x?sslmode=require";
        QTest::newRow("no password") << "postgresql://ledger@db:5433/orvq"
                                     << "postgresql://ledger@db:5433/orvq";
        QTest::newRow("no user") << "postgresql://db:5433/orvq?a=b:c@d"
                                 << "postgresql://db:5433/orvq?a=b:c@d";
        QTest::newRow("file") << "/home/ann:x@y/ledger.sqlite"
                              << "/home/ann:x@y/ledger.sqlite";
    }
    void redacted() {
        QFETCH(QString, value);
        QFETCH(QString, shown);
        QCOMPARE(RedactedLedgerLocation(value), shown);
    }

    void transportWarning_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("warned");
        QTest::newRow("remote, no sslmode") << "postgresql://ann@db.example/orvq" << true;
        QTest::newRow("remote, sslmode")
            << "postgresql://ann@db.example/orvq?sslmode=verify-full" << false;
        QTest::newRow("remote, other parameter")
            << "postgresql://ann@10.1.2.3/orvq?connect_timeout=5" << true;
        QTest::newRow("loopback") << "postgresql://ann@127.0.0.1/orvq" << false;
        QTest::newRow("localhost") << "postgresql://ann@LocalHost/orvq" << false;
        QTest::newRow("ipv6 loopback") << "postgresql://ann@[::1]/orvq" << false;
        QTest::newRow("file") << "/home/ann/ledger.sqlite" << false;
    }
    void transportWarning() {
        QFETCH(QString, value);
        QFETCH(bool, warned);
        const QString warning = LedgerTransportWarning(ParseLedgerLocation(value));
        QCOMPARE(!warning.isEmpty(), warned);
        if (warned)
            QVERIFY2(warning.contains(u"sslmode=verify-full"), qPrintable(warning));
    }

    // The password is stored protected, never as its text, and a damaged
    // value reads as none.
    void passwordInSettings() {
        QTemporaryDir dir;
        TztSettingsRegistry settings(TztSettingsHive::File(dir.filePath("s.ini")), QString());
        QCOMPARE(LoadLedgerPassword(settings), QString());
        SaveLedgerPassword(settings, QStringLiteral("pä55"));
        QCOMPARE(LoadLedgerPassword(settings), QStringLiteral("pä55"));
        QVERIFY(!settings.GetAsString("Ledger\\PasswordHex").contains(u"55"));
        settings.SetAsString("Ledger\\PasswordHex", "ABC");
        QCOMPARE(LoadLedgerPassword(settings), QString());
    }

    // The alias names the file; its folder is made on first use.
    void opensTheAliasFile() {
        QTemporaryDir dir;
        const QString file = dir.filePath("data/OrvQ/ledger.sqlite");
        const TGenericRedirection redirection({}, {{"Ledger", file}}, TRedirectionPlaces{},
                                              dir.path());
        TztSettingsRegistry settings(TztSettingsHive::File(dir.filePath("s.ini")), QString());
        auto ledger = OpenLedger(redirection, settings, TLedgerOptions{});
        QCOMPARE(ledger->Location().FilePath, file);
        QCOMPARE(ledger->Version(), CurrentLedgerVersion());
        QVERIFY(QFile::exists(file));
    }
};

QTEST_GUILESS_MAIN(TestLedgerLocation)
#include "tst_ledgerlocation.moc"
