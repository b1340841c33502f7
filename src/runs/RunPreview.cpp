#include "runs/RunPreview.h"

#include "base/RegionalSettings.h"
#include "base/ztFormat.h"

#include <algorithm>

QString PreviewActionText(const TExportNote& item) {
    switch (item.Outcome) {
    case loWouldAdd:
        return item.Kind == lekDeposit ? QStringLiteral("would add as returned deposit")
                                       : QStringLiteral("would add");
    case loWouldVoid:
        return QStringLiteral("would void");
    case loAlreadyExisted:
        return QStringLiteral("already exists");
    case loDiffers:
        return QStringLiteral("exists with differences");
    case loSkipped:
        return QStringLiteral("skipped");
    case loInvalid:
    case loFailed:
    case loStateUnknown:
        return QStringLiteral("invalid");
    default:
        return LedgerText(item.Outcome);
    }
}

bool IsPreviewProblem(const TExportNote& item) {
    switch (item.Outcome) {
    case loWouldAdd:
        return !item.Message.isEmpty();
    case loWouldVoid:
    case loAlreadyExisted:
    case loSkipped:
        return false;
    default:
        return true;
    }
}

QList<TPreviewTotal> TRunPreview::Totals() const {
    QList<TPreviewTotal> totals;
    for (const TExportNote& item : Items) {
        const QString action = PreviewActionText(item);
        auto it = std::find_if(totals.begin(), totals.end(),
                               [&](const TPreviewTotal& t) { return t.Action == action; });
        if (it == totals.end())
            it = totals.insert(totals.end(), TPreviewTotal{action, 0, {}});
        ++it->Count;
        it->Amount += item.Amount;
    }
    return totals;
}

int TRunPreview::Problems() const {
    return int(std::count_if(Items.begin(), Items.end(), IsPreviewProblem));
}

QString TRunPreview::Summary() const {
    QStringList parts;
    for (const TPreviewTotal& t : Totals())
        parts << Format("%d %s (%s)", {t.Count, t.Action, MoneyToStr(t.Amount)});
    return parts.isEmpty() ? QStringLiteral("nothing to post") : parts.join(QStringLiteral(", "));
}

QString TRunPreview::JournalTotals() const {
    if (JournalLines.isEmpty())
        return QString();
    Currency debit, credit;
    for (const TPreviewJournalLine& line : JournalLines) {
        debit += line.Debit;
        credit += line.Credit;
    }
    return Format("Debit %s, credit %s", {MoneyToStr(debit), MoneyToStr(credit)});
}

void TPreviewCollector::Sending(const TExportNotes& records) {
    // Never heard: the preview's connection refuses such a set anyway.
    if (m_next)
        m_next->Sending(records);
}

void TPreviewCollector::Settled(const TExportNotes& records) {
    // In report order, however the requests travelled.
    TExportNotes& items = m_preview.Items;
    for (const TExportNote& note : records) {
        if (note.Kind == lekClearing)
            continue;
        const auto at =
            std::upper_bound(items.begin(), items.end(), note.Key,
                             [](int key, const TExportNote& item) { return key < item.Key; });
        items.insert(at, note);
    }
    if (m_next)
        m_next->Settled(records);
}
