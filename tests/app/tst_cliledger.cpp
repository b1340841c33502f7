// orvq-cli runs and undo: the runs of the ledger listed and shown, a run
// taken back and then found with nothing left to undo, wrong usage; in a
// second process, a run killed mid-way reads as interrupted with its
// unanswered records, and a ledger its user may not write stops a run before
// anything is posted.
#include "CliSupport.h"
#include "TestPlatform.h"
#include "TestSupport.h"
#include "company/QBSandboxCompany.h"
#include "company/QBSandboxLists.h"
#include "company/QBSandboxProcessor.h"
#include "company/QBSandboxRequestProcessor.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <ctime>

using namespace Qt::StringLiterals;

namespace {

QString Sample(const QString& name) {
    return qEnvironmentVariable("ORVQ_SOURCE_DIR") + u"/data/samples/"_s + name;
}

const QStringList DemoAccounts{u"--cash-account"_s, u"Payroll Checking"_s, u"--liability-account"_s,
                               u"Payroll Liabilities:Net Pay Clearing"_s};

// The line the child writes once it holds; what it wrote before is its log.
bool WaitForLine(QProcess& child, const QString& wanted) {
    while (child.state() == QProcess::Running) {
        while (child.canReadLine())
            if (QString::fromUtf8(child.readLine()).trimmed() == wanted)
                return true;
        child.waitForReadyRead(-1);
    }
    return false;
}

// orvq-cli in this process on a folder of its own: the folder cli_child
// works on too.
struct TCli {
    QTemporaryDir Dir;
    QString OutText;
    QString ErrText;
    QTextStream Out{&OutText};
    QTextStream Err{&ErrText};
    std::unique_ptr<TAppCore> Core;
    // Instead of the SQLite file, the alias "Ledger" says this.
    QString LedgerUrl;
    std::optional<QString> LedgerPassword;
    std::function<std::optional<QString>(const QString&)> AskPassword;

    explicit TCli(std::function<QDateTime()> clock = {}) {
        CreateSandboxCompany(Company(), qEnvironmentVariable("ORVQ_SOURCE_DIR") + u"/data/demo"_s);
        TAppCoreOptions options;
        options.QBProcessor = &CreateSandboxRequestProcessor;
        if (clock)
            // QuickBooks' TxnIDs and edit sequences come from its clock too.
            options.QBProcessor = [clock](const TQBProcessorConfig& config) {
                TQBSandboxProcessor::TOptions sandbox;
                sandbox.CompanyFile = config.CompanyFile;
                sandbox.DemoDataDir = DefaultSandboxDemoDir();
                sandbox.Clock = [] { return QDateTime(QDate(2024, 3, 8), QTime(10, 0), Qt::UTC); };
                return std::make_unique<TQBSandboxProcessor>(sandbox);
            };
        options.Settings = std::make_shared<TztSettingsRegistry>(
            TztSettingsHive::File(Dir.filePath(u"orvq.ini"_s)), QString());
        options.Redirection = [this]() -> IRedirectionPtr {
            return std::make_shared<TGenericRedirection>(
                TRedirectionEntries(),
                TRedirectionEntries{{u"QBCompanyFile"_s, Company()},
                                    {u"Ledger"_s, LedgerUrl.isEmpty() ? Ledger() : LedgerUrl},
                                    {u"Log"_s, Dir.filePath(u"OrvQ.log"_s)}},
                TRedirectionPlaces(), QString());
        };
        options.Ledger.Clock = std::move(clock);
        Core = std::make_unique<TAppCore>(options);
    }
    QString Company() const { return Dir.filePath(u"company.sqlite"_s); }
    QString Ledger() const { return Dir.filePath(u"ledger/ledger.sqlite"_s); }

    int Run(const QStringList& args) {
        OutText.clear();
        ErrText.clear();
        TCliEnvironment env{Out, Err, nullptr, *Core};
        env.LedgerPasswordVariable = LedgerPassword;
        env.AskPassword = AskPassword;
        const int code = RunOrvqCli(args, env);
        Out.flush();
        Err.flush();
        return code;
    }
    QStringList Lines() const { return OutText.split(u'\n', Qt::SkipEmptyParts); }
    // "Check 1001" per check of the company.
    QStringList Checks() const {
        TQBSandboxCompany company(Company(), false);
        TSbTxnFilter filter;
        filter.Type = u"Check"_s;
        QStringList checks;
        for (const TSbTxn& t : company.Txns(filter))
            checks << u"Check "_s + t.RefNumber;
        return checks;
    }
    QStringList ExportSample() const {
        return QStringList{u"checks"_s, u"--file"_s, Sample(u"s1911-sample.txt"_s)} + DemoAccounts;
    }

    void StartChild(QProcess& child, const QString& mode, const QStringList& args) {
        child.start(QCoreApplication::applicationDirPath() + u"/cli_child"_s,
                    QStringList{Dir.path(), mode} + args);
        QVERIFY2(child.waitForStarted(), qPrintable(child.errorString()));
    }
    // The sample exported two checks a set, killed once QuickBooks saved the
    // first set.
    void KillAfterFirstSet() {
        QProcess child;
        StartChild(child, u"hold"_s, ExportSample() + QStringList{u"--batch-size"_s, u"2"_s});
        QVERIFY(WaitForLine(child, u"sent"_s));
        child.kill(); // SIGKILL
        QVERIFY(child.waitForFinished());
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    }
};

} // namespace

class TestCliLedger : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { testsupport::LetOthersReadNewFiles(); }
    void runsThenUndoThenNothingLeft();
    void shownRunsText();
    void emptyListingsSaySo_data();
    void emptyListingsSaySo();
    void usageErrors_data();
    void usageErrors();
    void namedCompanyFileMustExist_data();
    void namedCompanyFileMustExist();
    void killedRunReadsInterrupted();
    void killedRunIsSettledAndTakenBack();
    void readOnlyLedgerStopsRun();
    void previewThenPost();
    void companyGuard();
    void filesAreTheUsersOnly();
    void savedLedgerPassword_data();
    void savedLedgerPassword();
    void passwordInLocationNeverShown();
};

void TestCliLedger::runsThenUndoThenNothingLeft() {
    TCli cli;
    QCOMPARE(cli.Run(cli.ExportSample()), int(cecSuccess));
    const QStringList added = cli.Checks();
    QCOMPARE(added.size(), 4);

    QCOMPARE(cli.Run({u"runs"_s}), int(cecSuccess));
    QCOMPARE(cli.Lines().size(), 1);
    const QString line = cli.Lines().first();
    const QString id = line.section(u"  "_s, 0, 0);
    QCOMPARE(id.size(), 36);
    QVERIFY2(line.contains(u"  checks (agency checks)  "_s) && line.contains(cli.Company()) &&
                 line.endsWith(u"  4 added  finished"_s),
             qPrintable(line));
    QCOMPARE(cli.Run({u"runs"_s, u"--company-file"_s, cli.Dir.filePath(u"other.sqlite"_s)}),
             int(cecSuccess));
    QCOMPARE(cli.OutText, u"No run into "_s +
                              QDir::toNativeSeparators(cli.Dir.filePath(u"other.sqlite"_s)) +
                              u" is recorded in the ledger.\n"_s);

    QCOMPARE(cli.Run({u"runs"_s, u"--show"_s, id.left(8)}), int(cecSuccess));
    QVERIFY2(cli.OutText.startsWith(u"Run: "_s + id + u'\n'), qPrintable(cli.OutText));
    QCOMPARE(cli.OutText.count(u"\tcheck\t"_s), 4);

    QCOMPARE(cli.Run({u"undo"_s, id, u"--preview"_s}), int(cecSuccess));
    QVERIFY2(cli.Lines().last().endsWith(u"would delete 4 transactions; 0 transactions left as "
                                         u"they are"_s),
             qPrintable(cli.OutText));
    QCOMPARE(cli.Checks(), added);

    QCOMPARE(cli.Run({u"undo"_s, id.left(8)}), int(cecSuccess));
    QCOMPARE(cli.Checks(), QStringList());
    QVERIFY2(cli.OutText.contains(u"4 transactions deleted"_s), qPrintable(cli.OutText));

    QCOMPARE(cli.Run({u"undo"_s, id}), int(cecSuccess));
    QVERIFY2(cli.Lines().last().endsWith(u"has nothing left to undo"_s), qPrintable(cli.OutText));

    // Newest first: the undo, then the run.
    QCOMPARE(cli.Run({u"runs"_s, u"--limit"_s, u"1"_s}), int(cecSuccess));
    QVERIFY2(cli.OutText.contains(u"  undo of "_s + id.left(8) + u"  "_s), qPrintable(cli.OutText));
}

// A run and its undo as `runs --show` writes them, against a golden file, on
// a clock of the test's; the run ids, the folders and this workstation's user
// read as placeholders.
void TestCliLedger::shownRunsText() {
    qputenv("TZ", "UTC");
    tzset();
    QDateTime now(QDate(2024, 3, 8), QTime(10, 15), Qt::UTC);
    TCli cli([&now] { return now = now.addSecs(1); });
    QCOMPARE(cli.Run(cli.ExportSample()), int(cecSuccess));
    QCOMPARE(cli.Run({u"runs"_s}), int(cecSuccess));
    const QString run = cli.Lines().value(0).section(u"  "_s, 0, 0);
    QCOMPARE(cli.Run({u"undo"_s, run}), int(cecSuccess));
    QCOMPARE(cli.Run({u"runs"_s, u"--limit"_s, u"1"_s}), int(cecSuccess));
    const QString undo = cli.Lines().value(0).section(u"  "_s, 0, 0);
    QString shown;
    for (const QString& id : {run, undo}) {
        QCOMPARE(cli.Run({u"runs"_s, u"--show"_s, id}), int(cecSuccess));
        shown += cli.OutText + u"----\n"_s;
    }
    const TLedgerIdentity me = TLedgerIdentity::ThisWorkstation(QString());
    shown.replace(run, u"RUN-1"_s)
        .replace(run.left(8), u"RUN-1"_s)
        .replace(undo, u"RUN-2"_s)
        .replace(QDir::toNativeSeparators(cli.Dir.path()), u"DIR"_s)
        .replace(cli.Dir.path(), u"DIR"_s)
        .replace(QDir::toNativeSeparators(qEnvironmentVariable("ORVQ_SOURCE_DIR")), u"SRC"_s)
        .replace(QFileInfo(qEnvironmentVariable("ORVQ_SOURCE_DIR")).absoluteFilePath(), u"SRC"_s)
        .replace(u"User: "_s + me.OsUser + u" on "_s + me.Computer, u"User: USER on COMPUTER"_s);
    QCOMPARE(shown, testsupport::Golden(u"app/runs-show.txt"_s, shown));
}

void TestCliLedger::emptyListingsSaySo_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("said");
    QTest::newRow("runs") << QStringList{u"runs"_s} << u"No run is recorded in the ledger.\n"_s;
    QTest::newRow("pairings") << QStringList{u"runs"_s, u"--companies"_s}
                              << u"No pairing is recorded in the ledger.\n"_s;
    QTest::newRow("company map")
        << QStringList{u"map"_s, u"list"_s}
        << u"The company map is empty: 'orvq-cli map add' adds a company.\n"_s;
}

// A new ledger: nothing to list is said, and is no failure.
void TestCliLedger::emptyListingsSaySo() {
    QFETCH(QStringList, args);
    QFETCH(QString, said);
    TCli cli;
    QCOMPARE(cli.Run(args), int(cecSuccess));
    QCOMPARE(cli.OutText, said);
    QCOMPARE(cli.ErrText, QString());
}

void TestCliLedger::namedCompanyFileMustExist_data() {
    QTest::addColumn<QStringList>("command");
    QTest::newRow("checks") << QStringList{u"checks"_s, u"--file"_s,
                                           Sample(u"s1911-sample.txt"_s)} +
                                   DemoAccounts;
    QTest::newRow("gl") << QStringList{u"gl"_s, u"--file"_s, Sample(u"s348-journal.csv"_s)};
    QTest::newRow("undo") << QStringList{u"undo"_s}; // of the run made first
}

// A company file the command line names is opened as QuickBooks opens one:
// refused when it is not there, never made.
void TestCliLedger::namedCompanyFileMustExist() {
    QFETCH(QStringList, command);
    TCli cli;
    QCOMPARE(cli.Run(cli.ExportSample()), int(cecSuccess));
    QCOMPARE(cli.Checks().size(), 4);
    if (command == QStringList{u"undo"_s}) {
        QCOMPARE(cli.Run({u"runs"_s}), int(cecSuccess));
        command << cli.Lines().value(0).section(u"  "_s, 0, 0);
    }
    const QString missing = cli.Dir.filePath(u"books/harbor.sqlite"_s);
    QCOMPARE(cli.Run(command + QStringList{u"--company-file"_s, missing}), int(cecFailed));
    // What happened, what to do, and which file.
    QVERIFY2(cli.ErrText.startsWith(u"Error: QuickBooks could not open the company file."_s) &&
                 cli.ErrText.contains(u"Check that the file exists"_s) &&
                 cli.ErrText.contains(u'"' + missing + u"\" does not exist."_s),
             qPrintable(cli.ErrText));
    QVERIFY(!QFileInfo::exists(missing));
    QCOMPARE(cli.Checks().size(), 4);
}

void TestCliLedger::usageErrors_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    QTest::newRow("undo without a run") << QStringList{u"undo"_s, u"--preview"_s} << int(cecUsage)
                                        << u"the run to undo is missing"_s;
    QTest::newRow("limit not a number") << QStringList{u"runs"_s, u"--limit"_s, u"0"_s}
                                        << int(cecUsage) << u"--limit takes a positive number"_s;
    QTest::newRow("show with a filter")
        << QStringList{u"runs"_s, u"--show"_s, u"ab"_s, u"--limit"_s, u"2"_s} << int(cecUsage)
        << u"--show takes no other option"_s;
    QTest::newRow("csv without preview")
        << QStringList{u"checks"_s, u"--file"_s, u"x.txt"_s, u"--csv"_s, u"p.csv"_s}
        << int(cecUsage) << u"--csv goes with --preview"_s;
    QTest::newRow("remove without companies")
        << QStringList{u"runs"_s, u"--remove-pairing"_s, u"34"_s} << int(cecUsage)
        << u"--remove-pairing goes with --companies"_s;
    QTest::newRow("unknown pairing")
        << QStringList{u"runs"_s, u"--companies"_s, u"--remove-pairing"_s, u"34"_s}
        << int(cecFailed) << u"No pairing with the key \"34\" is in the ledger."_s;
    QTest::newRow("unknown run") << QStringList{u"undo"_s, u"0123abcd"_s} << int(cecFailed)
                                 << u"No run with the id \"0123abcd\" is in the ledger."_s;
    QTest::newRow("show unknown run") << QStringList{u"runs"_s, u"--show"_s, u"zz"_s}
                                      << int(cecFailed) << u"No run with the id \"zz\""_s;
}

void TestCliLedger::usageErrors() {
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QString, message);
    TCli cli;
    QCOMPARE(cli.Run(args), code);
    QVERIFY2(cli.ErrText.contains(message), qPrintable(cli.ErrText));
}

// The child's ledger clock is an hour behind: its heartbeat is stale the
// moment it is killed.
void TestCliLedger::killedRunReadsInterrupted() {
    TCli cli;
    cli.KillAfterFirstSet();
    // QuickBooks holds the first set's checks; the ledger does not know it.
    QCOMPARE(cli.Checks().size(), 2);

    QCOMPARE(cli.Run({u"runs"_s}), int(cecSuccess));
    QVERIFY2(cli.OutText.endsWith(u"  2 state unknown  interrupted\n"_s), qPrintable(cli.OutText));
    QCOMPARE(cli.Run({u"runs"_s, u"--show"_s, cli.OutText.left(8)}), int(cecSuccess));
    QCOMPARE(cli.OutText.count(u"\tstate unknown\t"_s), 2);
    QVERIFY(cli.OutText.contains(u"State: interrupted\n"_s));
}

// The killed run's first set is in QuickBooks: settled on demand, then
// undone with the re-run that posted the rest, nothing is left.
void TestCliLedger::killedRunIsSettledAndTakenBack() {
    TCli cli;
    cli.KillAfterFirstSet();
    QCOMPARE(cli.Run({u"runs"_s}), int(cecSuccess));
    const QString killed = cli.OutText.left(36);

    QCOMPARE(cli.Run({u"runs"_s, u"--resolve"_s, killed.left(8)}), int(cecSuccess));
    QVERIFY2(cli.Lines().last() == u"2 records settled, 0 still of state unknown"_s &&
                 cli.OutText.count(u": added (resolved by orvq-cli runs --resolve)"_s) == 2,
             qPrintable(cli.OutText));
    QCOMPARE(cli.Run({u"runs"_s, u"--show"_s, killed}), int(cecSuccess));
    QCOMPARE(cli.OutText.count(u"\tadded\t"_s), 2);
    QCOMPARE(cli.OutText.count(u"\tresolved by orvq-cli runs --resolve\n"_s), 2);

    QCOMPARE(cli.Run(cli.ExportSample() + QStringList{u"--batch-size"_s, u"2"_s}), int(cecSuccess));
    QCOMPARE(cli.Checks().size(), 4);
    QCOMPARE(cli.Run({u"runs"_s, u"--limit"_s, u"1"_s}), int(cecSuccess));
    const QString rerun = cli.OutText.left(36);
    QCOMPARE(cli.Run({u"undo"_s, killed}), int(cecSuccess));
    QCOMPARE(cli.Run({u"undo"_s, rerun}), int(cecSuccess));
    QCOMPARE(cli.Checks(), QStringList());
}

// As root the child drops to "nobody", who may not write the ledger's
// folder; anyone else is kept out by the folder's permissions alone.
void TestCliLedger::readOnlyLedgerStopsRun() {
    if (const QString why = testsupport::ReadOnlyFilesStayWritable(); !why.isEmpty())
        QSKIP(qPrintable(why));
    TCli cli;
    QCOMPARE(cli.Run({u"runs"_s}), int(cecSuccess)); // makes the ledger
    const QString folder = QFileInfo(cli.Ledger()).path();
    const auto all = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                     QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther |
                     QFile::ExeOther;
    QVERIFY(QFile::setPermissions(cli.Dir.path(), all));
    QVERIFY(QFile::setPermissions(cli.Company(), QFile::ReadOwner | QFile::WriteOwner |
                                                     QFile::ReadOther | QFile::WriteOther));
    const QStringList ledgerFiles = QDir(folder).entryList(QDir::Files);
    for (const QString& file : ledgerFiles)
        QVERIFY(QFile::setPermissions(QDir(folder).filePath(file),
                                      QFile::ReadOwner | QFile::ReadOther));
    QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther |
                                              QFile::ExeOther));
    QProcess child;
    cli.StartChild(child, u"nobody"_s, cli.ExportSample());
    QVERIFY(child.waitForFinished());
    const QString err = QString::fromUtf8(child.readAllStandardError());
    QCOMPARE(child.exitCode(), int(cecFailed));
    QVERIFY2(err.contains(u"Posting stops"_s), qPrintable(err));
    QCOMPARE(cli.Checks(), QStringList());
    QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

void TestCliLedger::previewThenPost() {
    TCli cli;
    const QString csv = cli.Dir.filePath(u"preview.csv"_s);
    QCOMPARE(cli.Run(cli.ExportSample() + QStringList{u"--preview"_s, u"--csv"_s, csv}),
             int(cecSuccess));
    QCOMPARE(cli.Checks(), QStringList());
    QVERIFY2(cli.OutText.contains(u"\nQuickBooks company: "_s) &&
                 cli.OutText.contains(u"Preview of Orvane Checks Export\n"_s) &&
                 cli.OutText.count(u"\nwould add  "_s) == 4 &&
                 cli.OutText.contains(u"\nTotals: 4 would add ("_s),
             qPrintable(cli.OutText));
    QFile file(csv);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList rows = QString::fromUtf8(file.readAll()).split(u"\r\n"_s, Qt::SkipEmptyParts);
    QCOMPARE(rows.size(), 5);
    QVERIFY2(rows[1].startsWith(u"Orvane Agency Checks Export,"_s) ||
                 rows[1].startsWith(u"Orvane Checks Export,"_s),
             qPrintable(rows[1]));
    QVERIFY2(rows[1].contains(u",would add,"_s), qPrintable(rows[1]));

    QCOMPARE(cli.Run(cli.ExportSample()), int(cecSuccess));
    QCOMPARE(cli.Checks().size(), 4);
    QCOMPARE(cli.Run({u"runs"_s}), int(cecSuccess));
    QVERIFY2(cli.Lines().value(1).contains(u"  preview"_s), qPrintable(cli.OutText));
}

// A report file posted into one company is refused in another unless
// --confirm-company names it exactly, and paired with it only with
// --remember-company; the pairing is listed and removed.
void TestCliLedger::companyGuard() {
    TCli cli;
    QCOMPARE(cli.Run(cli.ExportSample()), int(cecSuccess));
    QVERIFY2(cli.OutText.contains(u"First posting of the report file s1911-sample.txt"_s),
             qPrintable(cli.OutText));
    const QString other = cli.Dir.filePath(u"deli.sqlite"_s);
    CreateSandboxCompany(other, qEnvironmentVariable("ORVQ_SOURCE_DIR") + u"/data/demo"_s);
    {
        TQBSandboxCompany company(other, false);
        company.Begin();
        company.SetCompanyName(u"Second Street Deli"_s);
        company.Commit();
    }
    const QStringList into = cli.ExportSample() + QStringList{u"--company-file"_s, other};
    for (const QString& wrong : {QString(), u"Second Street"_s}) {
        QCOMPARE(
            cli.Run(wrong.isEmpty() ? into : into + QStringList{u"--confirm-company"_s, wrong}),
            int(cecFailed));
        QVERIFY2(cli.ErrText.contains(u"The report file s1911-sample.txt was posted into "
                                      u"QuickBooks company '"_s) &&
                     cli.ErrText.contains(u"the open company is 'Second Street Deli'. Nothing "
                                          u"was posted."_s),
                 qPrintable(cli.ErrText));
    }
    TQBSandboxCompany deli(other, false);
    TSbTxnFilter checks;
    checks.Type = u"Check"_s;
    QCOMPARE(deli.Txns(checks).size(), size_t(0));
    const QStringList confirmed =
        into + QStringList{u"--confirm-company"_s, u"Second Street Deli"_s};
    QCOMPARE(cli.Run(confirmed), int(cecSuccess));
    QCOMPARE(deli.Txns(checks).size(), size_t(4));
    // This run only: the pairing stays until --remember-company moves it.
    QCOMPARE(cli.Run({u"runs"_s, u"--companies"_s}), int(cecSuccess));
    QVERIFY2(!cli.OutText.contains(u"Second Street Deli"_s), qPrintable(cli.OutText));
    QCOMPARE(cli.Run(confirmed + QStringList{u"--remember-company"_s}), int(cecSuccess));

    QCOMPARE(cli.Run({u"runs"_s, u"--companies"_s}), int(cecSuccess));
    QCOMPARE(cli.Lines().size(), 1);
    QVERIFY2(cli.Lines()[0].startsWith(u"report file  "_s) &&
                 cli.Lines()[0].contains(u"  s1911-sample.txt  Second Street Deli"_s),
             qPrintable(cli.OutText));
    const QString key = cli.Lines()[0].section(u"  "_s, 1, 1);
    QCOMPARE(cli.Run({u"runs"_s, u"--companies"_s, u"--remove-pairing"_s, key}), int(cecSuccess));
    QCOMPARE(cli.Run({u"runs"_s, u"--companies"_s}), int(cecSuccess));
    QCOMPARE(cli.OutText, u"No pairing is recorded in the ledger.\n"_s);
}

// Everything a run writes under the usual umask, and a file the user made
// read-only, stays the user's.
void TestCliLedger::filesAreTheUsersOnly() {
    if (!testsupport::ModesKeepFilesToOwner())
        QSKIP("the user's profile keeps the files to the user, by its access rules");
    TCli cli;
    const QString csv = cli.Dir.filePath(u"preview.csv"_s);
    const QString devLog = cli.Dir.filePath(u"dev.log"_s);
    const QString readOnlyCsv = cli.Dir.filePath(u"kept.csv"_s);
    QFile kept(readOnlyCsv);
    QVERIFY(kept.open(QIODevice::WriteOnly));
    kept.close();
    QVERIFY(kept.setPermissions(QFile::ReadOwner));
    QCOMPARE(cli.Run(cli.ExportSample() +
                     QStringList{u"--preview"_s, u"--csv"_s, csv, u"--dev-log"_s, devLog}),
             int(cecSuccess));
    QCOMPARE(cli.Run(cli.ExportSample() + QStringList{u"--preview"_s, u"--csv"_s, readOnlyCsv}),
             testsupport::RunningAsRoot() ? int(cecSuccess) : int(cecFailed));
    QCOMPARE(cli.Run(cli.ExportSample()), int(cecSuccess));
    QCOMPARE(cli.Run({u"connection"_s, u"--server"_s, u"orvane.example"_s}), int(cecSuccess));
    const QString folder = QFileInfo(cli.Ledger()).path();
    // SQLite's journals are there while a connection is open.
    const std::unique_ptr<TRunLedger> open = cli.Core->LedgerFactory()();
    open->Runs();
    for (const QString& path : QStringList{
             cli.Company(), cli.Ledger(), cli.Ledger() + u"-wal"_s, cli.Ledger() + u"-shm"_s,
             folder, cli.Dir.filePath(u"OrvQ.log"_s), devLog, csv, cli.Dir.filePath(u"orvq.ini"_s)})
        QVERIFY2(testsupport::OthersAccess(path) == u"0"_s,
                 qPrintable(path + u": "_s + testsupport::OthersAccess(path)));
    QCOMPARE(QFileInfo(readOnlyCsv).permissions() & (QFile::WriteOwner | QFile::ReadOwner),
             QFile::ReadOwner);
}

void TestCliLedger::savedLedgerPassword_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("variable"); // empty: not set
    QTest::addColumn<QString>("typed");    // empty: no terminal
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("saved"); // or the error
    const QStringList save{u"ledger"_s, u"--save-password"_s};
    QTest::newRow("from the variable") << save << "v4riable"
                                       << "" << int(cecSuccess) << "v4riable";
    QTest::newRow("variable before the terminal") << save << "v4riable"
                                                  << "typed" << int(cecSuccess) << "v4riable";
    QTest::newRow("at the terminal") << save << ""
                                     << "typ3d" << int(cecSuccess) << "typ3d";
    QTest::newRow("none given") << save << ""
                                << "" << int(cecUsage)
                                << "no password was given; set ORVQ_LEDGER_PASSWORD";
    QTest::newRow("on the command line")
        << QStringList{u"ledger"_s, u"--save-password"_s, u"--password=pw"_s} << ""
        << "typed" << int(cecUsage) << "a password is not taken from the command line";
    QTest::newRow("forgotten") << QStringList{u"ledger"_s, u"--no-save-password"_s} << ""
                               << "" << int(cecSuccess) << "";
}

// Saved protected, as the service password is, and never shown.
void TestCliLedger::savedLedgerPassword() {
    QFETCH(QStringList, args);
    QFETCH(QString, variable);
    QFETCH(QString, typed);
    QFETCH(int, code);
    QFETCH(QString, saved);
    TCli cli;
    cli.LedgerUrl = u"postgresql://ledger@db.example/orvq?sslmode=verify-full"_s;
    SaveLedgerPassword(*cli.Core->Settings(), u"before"_s);
    if (!variable.isEmpty())
        cli.LedgerPassword = variable;
    QString prompt;
    if (!typed.isEmpty())
        cli.AskPassword = [&](const QString& question) -> std::optional<QString> {
            prompt = question;
            return typed;
        };
    QCOMPARE(cli.Run(args), code);
    if (code != cecSuccess) {
        QVERIFY2(cli.ErrText.contains(saved), qPrintable(cli.ErrText));
        QCOMPARE(LoadLedgerPassword(*cli.Core->Settings()), u"before"_s);
        return;
    }
    QCOMPARE(LoadLedgerPassword(*cli.Core->Settings()), saved);
    QCOMPARE(cli.OutText,
             u"Ledger:   postgresql://ledger@db.example:5432/orvq?sslmode=verify-full\n"
             u"Password: "_s +
                 (saved.isEmpty() ? u"not saved"_s : u"saved"_s) + u'\n');
    if (saved == u"typ3d"_s)
        QCOMPARE(prompt, u"Password of the run ledger "
                         u"postgresql://ledger@db.example:5432/orvq?sslmode=verify-full: "_s);
    if (!saved.isEmpty())
        QVERIFY(!testsupport::ReadFile(cli.Dir.filePath(u"orvq.ini"_s)).contains(saved.toUtf8()));
}

// A password written into the URL is refused, and the refusal shows it as
// "***" on the console and in the user log.
void TestCliLedger::passwordInLocationNeverShown() {
    TCli cli;
    cli.LedgerUrl = u"postgresql://ledger:s3cr3t@db.example/orvq"_s;
    QCOMPARE(cli.Run(cli.ExportSample()), int(cecFailed));
    QVERIFY2(cli.ErrText.contains(u"\"postgresql://ledger:***@db.example/orvq\" is not valid: it "
                                  u"holds a password"_s),
             qPrintable(cli.ErrText));
    QCOMPARE(cli.Run({u"ledger"_s}), int(cecFailed));
    const QByteArray log = testsupport::ReadFile(cli.Dir.filePath(u"OrvQ.log"_s));
    QVERIFY(log.contains("ledger:***@db.example"));
    for (const QString& text : {cli.OutText, cli.ErrText, QString::fromUtf8(log)})
        QVERIFY2(!text.contains(u"s3cr3t"_s), qPrintable(text));
}

QTEST_GUILESS_MAIN(TestCliLedger)
#include "tst_cliledger.moc"
