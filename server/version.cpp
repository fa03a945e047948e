// The version text. The number and the revision come from the build (the project's
// version and the source revision at configure time).
#include "server/version.h"

#ifndef TOLMAR_VERSION_NUMBER
#define TOLMAR_VERSION_NUMBER "0.0.0"
#endif
#ifndef TOLMAR_REVISION
#define TOLMAR_REVISION "unknown"
#endif

namespace {
constexpr const char* release_date = "December 2026";
}

std::string version_text()
{
    return std::string("TOLMAR version ") + TOLMAR_VERSION_NUMBER + " (rev. " + TOLMAR_REVISION + "), "
           + release_date + " -- server.";
}
