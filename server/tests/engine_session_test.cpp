// The engine session's library search list.
#include "server/engine_session.h"

#include <gtest/gtest.h>

namespace {

TEST(EngineSession, LibrariesAreSearchedInLibThenBesideTheProgram)
{
    engine_session session;
    session.add_library_paths("/opt/tolmar/bin");
    EXPECT_EQ((std::vector<std::filesystem::path>{"/opt/tolmar/bin/lib", "/opt/tolmar/bin"}), session.library_paths);

    // A bare program name has an empty parent directory.
    session.add_library_paths(std::filesystem::path("tolmar-server").parent_path());
    EXPECT_EQ((std::vector<std::filesystem::path>{"lib", ""}), session.library_paths);
}

TEST(EngineSession, StartsWithoutListenerAndWithProgressSilenced)
{
    const engine_session session;
    EXPECT_EQ(nullptr, session.listener);
    EXPECT_TRUE(session.options.silenceProgress);
    EXPECT_TRUE(session.library_paths.empty());
}

}  // namespace
