// What a process must settle before its first thread starts, where the
// platform's C++ runtime needs it (ProcessThreads_win.cpp,
// ProcessThreads_unix.cpp). Both programs call it first thing in main();
// the Windows tests get the same through their environment (orvq_add_test).
#pragma once

namespace platform {

// On Windows: Qt's regular expressions without their just-in-time compiler.
// Its per-thread stack is a C++ thread_local inside Qt's DLL, and with
// MinGW's runtime a thread's end may free that storage before its
// destructor runs, so any worker thread that matched a pattern can crash as
// it ends. Nothing on Unix.
void PrepareThreads();

} // namespace platform
