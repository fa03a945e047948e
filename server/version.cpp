// The version text. The number and the revision come from the build (the project's
// version and the source revision at configure time).
#include "server/version.h"

#ifndef TOLMAR_VERSION_NUMBER
#define TOLMAR_VERSION_NUMBER "0.0.0"
#endif
#ifndef TOLMAR_REVISION
#define TOLMAR_REVISION "unknown"
#endif

std::string version_text()
{
    return "TOLMAR version " TOLMAR_VERSION_NUMBER " (rev. " TOLMAR_REVISION "), December 2026 -- server.";
}
