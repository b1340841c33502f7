// The bureau's reports fetched one export ahead: while the run's thread
// posts a payroll into QuickBooks, a thread of the prefetch has the payroll
// service produce the next export's report. The run's service session is
// the prefetch's: once the fetches have started, only their thread touches
// it. What a fetch logs or shows is held and handed to the export that takes
// the report, where that export's own fetch would have logged it.
#pragma once

#include "runs/RunContext.h"

#include <QList>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

class QThread;
class TRoutedLogger;

// One export's report: the payroll of a map row's company, and its kind.
struct TPlannedFetch {
    QString Company; // the map row's Orvane company
    TOrvPayrollsDef Payroll;
    TReportKind Kind = rkNone;

    bool operator==(const TPlannedFetch& other) const;
};

class TReportPrefetch {
public:
    // Logs in to the service into the run's logger.
    TReportPrefetch(const TRunContext& context, TOrvAPIConnectionParam connection,
                    TQBGLExportParam gl);
    // Ends a fetch under way without its report and joins the fetching
    // thread, then logs out into the run's logger.
    ~TReportPrefetch();
    TReportPrefetch(const TReportPrefetch&) = delete;
    TReportPrefetch& operator=(const TReportPrefetch&) = delete;

    // The session for the run's thread, until Start.
    IOrvAPIConnectionPtr Session() const;
    // The exports in the order the run takes them; the first fetch starts.
    void Start(QList<TPlannedFetch> plan);
    // The report source of an export run on context: the fetch made ahead
    // of it (or made now, when the run took another way than the plan),
    // after which the fetch of the next planned export starts.
    IDirectReportSourcePtr SourceOf(TPlannedFetch fetch, const TRunContext& context);

private:
    class TSource;
    struct TResult;
    struct TSlot;

    void FetchLoop();
    TResult Fetch(const TPlannedFetch& planned);
    // Waits for the report of planned, then queues the next fetch.
    TResult Take(const TPlannedFetch& planned);
    // The export after planned; after one whose report did not come, the
    // next company's first (the run stops that company there).
    std::optional<TPlannedFetch> NextAfter(const TPlannedFetch& planned, bool reportCame) const;

    // The run's, for the fetches: their cancel is a step's of the run's, so
    // a report wait that takes a cancel leaves the run's own to the run.
    TRunContext m_context;
    TCancelTokenPtr m_runCancel;
    TOrvAPIConnectionParam m_connection;
    TQBGLExportParam m_gl;
    std::shared_ptr<TRoutedLogger> m_sessionLogger;
    std::shared_ptr<TStableOrvAPIConnection> m_session;
    QList<TPlannedFetch> m_plan;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::unique_ptr<TSlot> m_slot; // the one fetch asked for, under way or done
    bool m_stopping = false;
    std::unique_ptr<QThread> m_thread;
};
