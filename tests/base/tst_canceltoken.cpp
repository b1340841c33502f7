// The cancel token between the window's thread and a run's: a safe point
// waits while "Cancel?" is open and gives the answer, a poll's wait ends as
// soon as the run is cancelled, and clean-up is not cancelled.
#include "base/vlxCancelToken.h"

#include <QtTest>
#include <thread>

class TestCancelToken : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void safePointAfterQuestion_data();
    void safePointAfterQuestion();
    void waitEndsAtCancel_data();
    void waitEndsAtCancel();
    void shieldLetsCleanUpThrough();
    void stepTokenOfARun_data();
    void stepTokenOfARun();
};

namespace {

enum TAsk { askNothing, askCancel, askStep };

void Ask(TCancelToken& token, int ask) {
    if (ask == askCancel)
        token.Cancel();
    else if (ask == askStep)
        token.CancelStep();
}

} // namespace

void TestCancelToken::safePointAfterQuestion_data() {
    QTest::addColumn<bool>("held");
    QTest::addColumn<bool>("answerYes");
    QTest::addColumn<bool>("stops");
    QTest::newRow("no question") << false << false << false;
    QTest::newRow("question answered No") << true << false << false;
    QTest::newRow("question answered Yes") << true << true << true;
}

void TestCancelToken::safePointAfterQuestion() {
    QFETCH(bool, held);
    QFETCH(bool, answerYes);
    QFETCH(bool, stops);
    TCancelToken token;
    if (held)
        token.Hold();
    std::atomic<bool> reached{false};
    bool stopped = false;
    std::thread run([&] {
        reached = true;
        stopped = token.StopHere();
    });
    // The run waits at its safe point until the question is answered.
    QTRY_VERIFY(reached);
    if (held) {
        if (answerYes)
            token.Cancel();
        token.Release();
    }
    run.join();
    QCOMPARE(stopped, stops);
    bool thrown = false;
    try {
        token.CheckPoint();
    } catch (const EOperationCancelled& e) {
        thrown = true;
        QCOMPARE(e.Message(), QStringLiteral("User cancelled operation"));
    }
    QCOMPARE(thrown, stops);
}

void TestCancelToken::waitEndsAtCancel_data() {
    QTest::addColumn<bool>("runCancels");
    QTest::newRow("its own cancel") << false;
    QTest::newRow("the run's cancel, of a step's token") << true;
}

void TestCancelToken::waitEndsAtCancel() {
    QFETCH(bool, runCancels);
    const auto run = std::make_shared<TCancelToken>();
    TCancelToken token(run);
    QVERIFY(!token.WaitFor(0));
    bool cancelled = false;
    // A poll interval of an hour: only the cancel ends the wait.
    std::thread poll([&] { cancelled = token.WaitFor(3600 * 1000); });
    (runCancels ? *run : token).Cancel();
    poll.join();
    QVERIFY(cancelled);
    QVERIFY(token.Cancelled());
}

void TestCancelToken::shieldLetsCleanUpThrough() {
    TCancelToken token;
    token.Cancel();
    {
        const TCancelShield shield(&token);
        QVERIFY(!token.Cancelled());
        QVERIFY(!token.StopHere());
    }
    QVERIFY(token.Cancelled());
    const TCancelShield none(nullptr);
}

void TestCancelToken::stepTokenOfARun_data() {
    QTest::addColumn<int>("runAsk");
    QTest::addColumn<int>("stepAsk");
    QTest::addColumn<bool>("stepForgets");
    QTest::addColumn<bool>("stepShielded");
    QTest::addColumn<bool>("stepStops");
    QTest::addColumn<bool>("runStops");
    QTest::newRow("nothing asked")
        << int(askNothing) << int(askNothing) << false << false << false << false;
    QTest::newRow("the run's cancel")
        << int(askCancel) << int(askNothing) << false << false << true << true;
    QTest::newRow("the run's step cancel")
        << int(askStep) << int(askNothing) << false << false << true << true;
    QTest::newRow("the step's cancel stays the step's")
        << int(askNothing) << int(askStep) << false << false << true << false;
    QTest::newRow("forgetting the step's cancel")
        << int(askNothing) << int(askStep) << true << false << false << false;
    QTest::newRow("the step forgets its own, not the run's")
        << int(askStep) << int(askNothing) << true << false << true << true;
    QTest::newRow("the step's shield")
        << int(askCancel) << int(askNothing) << false << true << false << true;
}

void TestCancelToken::stepTokenOfARun() {
    QFETCH(int, runAsk);
    QFETCH(int, stepAsk);
    QFETCH(bool, stepForgets);
    QFETCH(bool, stepShielded);
    QFETCH(bool, stepStops);
    QFETCH(bool, runStops);
    const auto run = std::make_shared<TCancelToken>();
    TCancelToken step(run);
    Ask(*run, runAsk);
    Ask(step, stepAsk);
    if (stepForgets)
        step.ForgetStepCancel();
    const TCancelShield shield(stepShielded ? &step : nullptr);
    QCOMPARE(step.Cancelled(), stepStops);
    QCOMPARE(step.StopHere(), stepStops);
    QCOMPARE(step.WaitFor(0), stepStops);
    QCOMPARE(run->Cancelled(), runStops);
}

QTEST_GUILESS_MAIN(TestCancelToken)
#include "tst_canceltoken.moc"
