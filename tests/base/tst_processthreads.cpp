// Worker threads that matched patterns end without harm once the process
// is prepared as the programs prepare it: on Windows with MinGW's runtime,
// threads that used the regular expressions' just-in-time compiler crashed
// now and then as they ended.
#include "base/ProcessThreads.h"

#include <QRegularExpression>
#include <QtTest>

#include <thread>
#include <vector>

class TestProcessThreads : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void threadsThatMatchedPatternsEnd() {
        // As a program starts: nothing in its environment decides it.
        qunsetenv("QT_ENABLE_REGEXP_JIT");
        platform::PrepareThreads();
        // Matched often enough to be compiled just in time where that is on.
        const QRegularExpression pattern(QStringLiteral("^(\\w+)-(\\d{2,})$"));
        std::vector<int> matched(64, 0);
        for (int round = 0; round < 4; ++round) {
            std::vector<std::thread> threads;
            for (int& count : matched)
                threads.emplace_back([&pattern, &count] {
                    for (int i = 0; i < 20; ++i)
                        count += pattern.match(QStringLiteral("run-%1").arg(i + 10)).hasMatch();
                });
            for (std::thread& t : threads)
                t.join();
        }
        for (int count : matched)
            QCOMPARE(count, 80);
    }
};

QTEST_GUILESS_MAIN(TestProcessThreads)
#include "tst_processthreads.moc"
