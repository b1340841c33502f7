// The window on Windows: a whole checks export from a report file on the
// program's own request processor (QuickBooks' door, the stand-in registered
// in this prefix), run twice, shows the same boxes and leaves the same
// company file as on the sandbox company directly.
#include "MainWindowScene.h"
#include "StandInProcessor.h"

#include "programs/ProgramQBProcessor.h"
#include "ui/OrvqApplication.h"
#include "ui/UserDialogBoxes.h"

#include <QDir>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

struct TWindowRuns {
    QStringList Boxes;
    QString Company;
};

// The agency checks sample exported twice from the file tab of a new window.
TWindowRuns ExportTwice(const TQBRequestProcessorFactory& processor) {
    TWindowScene scene;
    scene.CreateCompany();
    standin::SetOpenInQuickBooks(scene.CompanyFile());
    TPreAnsweredDialogs boxes;
    TMainWindowOptions options = scene.Options();
    options.Core.QBProcessor = processor;
    TWindowRuns runs;
    {
        TMainFm window(options);
        TQBChecksExportFrm& checks = *window.QBChecksExportFrame;
        if (!SampleChosen(checks) || !RunToEnd(checks) || !RunToEnd(checks))
            return runs;
    }
    for (QString text : boxes.BoxTexts())
        runs.Boxes << text.replace(QDir::toNativeSeparators(scene.Dir.path()), u"<dir>"_s)
                          .replace(scene.Dir.path(), u"<dir>"_s);
    runs.Company = standin::Dump(scene.CompanyFile());
    return runs;
}

} // namespace

class TestQBComDoorWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        QVERIFY2(standin::Register(true),
                 "regsvr32 did not register the stand-in request processor");
    }
    void cleanupTestCase() {
        standin::SetOpenInQuickBooks(QString());
        standin::Register(false);
    }

    void checksExportSameAsTheSandboxDirectly() {
        const TWindowRuns viaDoor = ExportTwice(ProgramQBRequestProcessor());
        const TWindowRuns direct = ExportTwice(&CreateSandboxRequestProcessor);
        QCOMPARE(viaDoor.Boxes, direct.Boxes);
        QCOMPARE(viaDoor.Company, direct.Company);
        QCOMPARE(viaDoor.Boxes.size(), 2);
        QVERIFY2(viaDoor.Boxes[0].contains(u"successfully completed: "_s) &&
                     !viaDoor.Boxes[0].contains(u": 0 checks added"_s),
                 qPrintable(viaDoor.Boxes[0]));
        QVERIFY2(viaDoor.Boxes[1].contains(u": 0 checks added"_s), qPrintable(viaDoor.Boxes[1]));
        QVERIFY(!viaDoor.Company.isEmpty());
    }
};

int main(int argc, char** argv) {
    TOrvqApplication app(argc, argv);
    TestQBComDoorWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_qbcomdoorwindow.moc"
