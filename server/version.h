// The version text that "getVersion" answers.
#pragma once

#include <string>

// "TOLMAR version <number> (rev. <revision>), <month year> -- server."
std::string version_text();
