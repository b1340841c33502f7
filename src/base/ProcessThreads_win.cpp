#include "base/ProcessThreads.h"

#include <QtGlobal>

namespace platform {

void PrepareThreads() {
    // Read once, at the first pattern compiled: this must come before it.
    qputenv("QT_ENABLE_REGEXP_JIT", "0");
}

} // namespace platform
