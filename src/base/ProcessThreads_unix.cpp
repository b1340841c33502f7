#include "base/ProcessThreads.h"

namespace platform {

void PrepareThreads() {}

} // namespace platform
