// The stand-in of QuickBooks' request processor built with these tests
// (orvq-qbxmlrp2.dll), as the Windows tests drive it: registered in the Wine
// prefix they run in, told which company file "QuickBooks has open", and a
// company file as text to compare runs by. Tests that use it share one
// registration, so CTest runs them one at a time (RESOURCE_LOCK).
#pragma once

#include <QString>

namespace standin {

// A program or library of this build (bin/ beside tests/bin/).
QString BuiltProgram(const QString& name);
// Registers the stand-in under QuickBooks' ProgID, or removes it; false when
// regsvr32 fails.
bool Register(bool on);
// The file QuickBooks has open; empty: QuickBooks is not running.
void SetOpenInQuickBooks(const QString& file);
// A company file as text, without what QuickBooks makes up anew each time
// (IDs, times, edit sequences): references by name.
QString Dump(const QString& file);

} // namespace standin
