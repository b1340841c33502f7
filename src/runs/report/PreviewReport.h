// A preview as people read it: its records and a journal's entry lines as
// columns (the window's grids), as a fixed-width table (the command line)
// and as CSV.
#pragma once

#include "runs/RunPreview.h"
#include "table/TableColumns.h"

// The columns of a preview's records and of a journal's entry lines, for
// the table, the CSV and the window's grids alike.
const TTableColumns<TExportNote>& PreviewColumns();
const TTableColumns<TPreviewJournalLine>& JournalLineColumns();

// A fixed-width table per preview, with its company and totals; control
// and bidirectional characters of its texts escaped, each cell on one line.
QString FormatPreviewTable(const QList<TRunPreview>& previews);
// One row per record with a header; a field holding a comma, quote or line
// break is quoted. Every text field has its control and bidirectional
// characters escaped, and one that a spreadsheet would take for a formula
// is prefixed with an apostrophe; only the amount, the program's own, is not.
QString PreviewCsv(const QList<TRunPreview>& previews);
