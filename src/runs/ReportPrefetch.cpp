#include "runs/ReportPrefetch.h"

#include "logging/vlxDeferredLogger.h"
#include "payroll/OrvDirectReportSource.h"

#include <QThread>

// Hands everything on to a target the owner sets: the run's logger while the
// run's thread uses the session, a fetch's held log while a fetch does.
class TRoutedLogger : public ICommonLogger {
public:
    explicit TRoutedLogger(ICommonLoggerPtr target) : m_target(std::move(target)) {}
    void SetTarget(ICommonLoggerPtr target) { m_target = std::move(target); }

    void LogEntry(const QString& blockName) override { m_target->LogEntry(blockName); }
    void LogExit() override { m_target->LogExit(); }
    void LogContextItem(const QString& tag, const QString& value) override {
        m_target->LogContextItem(tag, value);
    }
    void LogEvent(const QString& message, const QString& details) override {
        m_target->LogEvent(message, details);
    }
    void LogEventFmt(const QString& format, const TFormatArgs& args,
                     const QString& details) override {
        m_target->LogEventFmt(format, args, details);
    }
    void LogWarning(const QString& message, const QString& details) override {
        m_target->LogWarning(message, details);
    }
    void LogWarningFmt(const QString& format, const TFormatArgs& args,
                       const QString& details) override {
        m_target->LogWarningFmt(format, args, details);
    }
    void LogError(const QString& message, const QString& details) override {
        m_target->LogError(message, details);
    }
    void LogErrorFmt(const QString& format, const TFormatArgs& args,
                     const QString& details) override {
        m_target->LogErrorFmt(format, args, details);
    }
    void LogDebug(const QString& message, const QString& details) override {
        m_target->LogDebug(message, details);
    }
    [[noreturn]] void PassthroughException() override {
        m_target->PassthroughException();
        throw;
    }
    void StopException() override { m_target->StopException(); }
    [[noreturn]] void PassthroughExceptionAndWarnFmt(const QString& format,
                                                     const TFormatArgs& args) override {
        m_target->PassthroughExceptionAndWarnFmt(format, args);
        throw;
    }
    void StopExceptionAndWarnFmt(const QString& format, const TFormatArgs& args) override {
        m_target->StopExceptionAndWarnFmt(format, args);
    }
    bool WantsMessage(TLogMessageKind kind) const override { return m_target->WantsMessage(kind); }

private:
    ICommonLoggerPtr m_target;
};

bool TPlannedFetch::operator==(const TPlannedFetch& other) const {
    const auto number = [](const TOrvPayrollsDef& p) {
        return p.Payrolls.empty() ? 0 : p.Payrolls.front().PrNbr;
    };
    return Company == other.Company && Kind == other.Kind &&
           number(Payroll) == number(other.Payroll);
}

// What one fetch gave, with what it logged and showed on the way.
struct TReportPrefetch::TResult {
    TFetchedReport Report;
    bool Cancelled = false;
    std::exception_ptr Failure;
    std::shared_ptr<TDeferredLogger> Log = std::make_shared<TDeferredLogger>();
    std::vector<std::exception_ptr> Shown;
};

struct TReportPrefetch::TSlot {
    explicit TSlot(TPlannedFetch fetch) : Fetch(std::move(fetch)) {}
    TPlannedFetch Fetch;
    bool Started = false;
    std::optional<TResult> Result;
};

// The export's side: its fetch is the prefetch's.
class TReportPrefetch::TSource : public IDirectReportSource {
public:
    TSource(TReportPrefetch& prefetch, TPlannedFetch fetch, const TRunContext& context)
        : m_prefetch(prefetch), m_fetch(std::move(fetch)), m_logger(context.Logger),
          m_showFailure(context.ShowFailure), m_progress(context.Progress) {}

    TFetchedReport FetchChecksReport(TReportKind) override { return Take(); }
    TFetchedReport FetchGLReport(const TQBGLExportParam&) override { return Take(); }
    bool LastFetchCancelled() const override { return m_cancelled; }

private:
    TFetchedReport Take() {
        TResult result;
        {
            const TReportWaitStage wait(m_progress.get(), ReportWaitText(m_fetch.Kind));
            result = m_prefetch.Take(m_fetch);
        }
        result.Log->Replay(*m_logger);
        for (const std::exception_ptr& shown : result.Shown)
            ShowFailureIn(m_showFailure, shown);
        m_cancelled = result.Cancelled;
        if (result.Failure)
            std::rethrow_exception(result.Failure);
        return result.Report;
    }

    TReportPrefetch& m_prefetch;
    const TPlannedFetch m_fetch;
    ICommonLoggerPtr m_logger;
    TFailureDisplay m_showFailure;
    IRunProgressPtr m_progress;
    bool m_cancelled = false;
};

TReportPrefetch::TReportPrefetch(const TRunContext& context, TOrvAPIConnectionParam connection,
                                 TQBGLExportParam gl)
    : m_context(context), m_runCancel(context.Cancel), m_connection(std::move(connection)),
      m_gl(std::move(gl)), m_sessionLogger(std::make_shared<TRoutedLogger>(context.Logger)) {
    m_context.Cancel = std::make_shared<TCancelToken>(m_runCancel);
    // Nothing of the window's on the fetching thread.
    m_context.Progress = std::make_shared<TNoRunProgress>();
    m_context.Dialogs = nullptr;
    m_context.ConnectQB = nullptr;
    m_context.OpenLedger = nullptr;
    m_session = std::make_shared<TStableOrvAPIConnection>(m_connection, m_sessionLogger,
                                                          m_context.OrvaneEnvironment());
}

TReportPrefetch::~TReportPrefetch() {
    if (m_thread) {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_stopping = true;
        }
        // Nobody takes the report of a fetch under way any more.
        m_context.Cancel->Cancel();
        m_changed.notify_all();
        m_thread->wait();
    }
    m_sessionLogger->SetTarget(m_context.Logger);
}

IOrvAPIConnectionPtr TReportPrefetch::Session() const {
    return m_session;
}

void TReportPrefetch::Start(QList<TPlannedFetch> plan) {
    OrvAssert(!m_thread);
    m_plan = std::move(plan);
    if (!m_plan.isEmpty())
        m_slot = std::make_unique<TSlot>(m_plan.front());
    m_thread.reset(QThread::create([this] { FetchLoop(); }));
    m_thread->start();
}

IDirectReportSourcePtr TReportPrefetch::SourceOf(TPlannedFetch fetch, const TRunContext& context) {
    return std::make_shared<TSource>(*this, std::move(fetch), context);
}

void TReportPrefetch::FetchLoop() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_stopping || (m_slot && !m_slot->Started); });
        if (m_stopping)
            return;
        m_slot->Started = true;
        const TPlannedFetch planned = m_slot->Fetch;
        lock.unlock();
        TResult result = Fetch(planned);
        lock.lock();
        m_slot->Result = std::move(result);
        m_changed.notify_all();
    }
}

TReportPrefetch::TResult TReportPrefetch::Fetch(const TPlannedFetch& planned) {
    TResult result;
    // A stopped run starts no task on the service.
    if (m_context.Cancel->Cancelled()) {
        result.Cancelled = true;
        return result;
    }
    TRunContext context = m_context;
    context.Logger = result.Log;
    context.ShowFailure = [&result](std::exception_ptr failure) {
        result.Shown.push_back(failure);
    };
    m_sessionLogger->SetTarget(result.Log);
    try {
        // A session the service dropped and that could not be logged in
        // again fails one company, not all that follow.
        if (m_session->Session().isEmpty())
            m_session = std::make_shared<TStableOrvAPIConnection>(m_connection, m_sessionLogger,
                                                                  m_context.OrvaneEnvironment());
        TDirectSourceOptions options;
        options.Connection = m_connection;
        options.Payrolls = planned.Payroll;
        options.Session = m_session;
        const IDirectReportSourcePtr source = context.OpenDirectSource(options);
        result.Report = planned.Kind == rkJournal ? source->FetchGLReport(m_gl)
                                                  : source->FetchChecksReport(planned.Kind);
        result.Cancelled = source->LastFetchCancelled();
    } catch (...) {
        result.Failure = std::current_exception();
    }
    return result;
}

TReportPrefetch::TResult TReportPrefetch::Take(const TPlannedFetch& planned) {
    std::unique_lock<std::mutex> lock(m_mutex);
    // The run went another way than the plan: what was fetched ahead is
    // dropped once its fetch is over.
    if (m_slot && !(m_slot->Fetch == planned)) {
        m_changed.wait(lock, [this] { return !m_slot->Started || m_slot->Result; });
        m_slot.reset();
    }
    if (!m_slot) {
        m_slot = std::make_unique<TSlot>(planned);
        m_changed.notify_all();
    }
    m_changed.wait(lock, [this] { return m_slot->Result.has_value(); });
    TResult result = std::move(*m_slot->Result);
    m_slot.reset();
    // The export waited for this report: the cancel its fetch took is the
    // wait's, as the export's own wait would have taken it.
    if (result.Cancelled)
        m_runCancel->ForgetStepCancel();
    if (const std::optional<TPlannedFetch> next =
            NextAfter(planned, result.Report.has_value() && !result.Failure)) {
        m_slot = std::make_unique<TSlot>(*next);
        m_changed.notify_all();
    }
    return result;
}

std::optional<TPlannedFetch> TReportPrefetch::NextAfter(const TPlannedFetch& planned,
                                                        bool reportCame) const {
    const int at = m_plan.indexOf(planned);
    if (at < 0)
        return std::nullopt;
    for (int i = at + 1; i < m_plan.size(); ++i)
        if (reportCame || m_plan[i].Company != planned.Company)
            return m_plan[i];
    return std::nullopt;
}
