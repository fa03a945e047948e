// The game keys: distinct constants with their texts, and the graph ignoring a key that
// only has the text of one.
#include "games/keys.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "pipeline/filter_configuration.h"

namespace {

TEST(GameKeys, TextsAndNames)
{
    // The set holds strings, so two keys with the same text collapse into one element even if they
    // are distinct objects.
    const std::set<std::string> keys = {
        zarn::key::ZARNSTATESET.name,      zarn::key::STORESTRATEGY.name,         zarn::key::BACKPROPAGATEALL.name,
        zarn::key::ZARNCOOPERATE.name,     zarn::key::ZARNFORWARDSEARCH.name,     zarn::key::ZARNBACKWARDSEARCH.name,
        zarn::key::ZARNDEFAULTSEARCH.name, zarn::key::ZARNFORCE_EXPLORE_ALL.name, zarn::key::ZARNBUCHI.name,
        zarn::key::ZARNGOALCOUNTER.name,   zarn::key::ZARNWINCOUNTER.name,        zarn::key::POZARNSTATESTORAGE.name,
        zarn::key::POZARNSETGRAPH.name,    zarn::key::POZARNPWLIST.name,          zarn::key::POUNREACHABLE.name};
    // Fifteen names go in, so one shared text would leave 14. A key added to the list needs this
    // count raised too.
    EXPECT_EQ(keys.size(), 15u);
    for (const std::string& key : keys) {
        // Searching backwards from position 0 can match only at the very start, so a text with
        // "zarn:" further in yields npos and fails.
        EXPECT_EQ(key.rfind("zarn:", 0), 0u) << key;
    }
    EXPECT_STREQ(zarn::key::ZARNFORCE_EXPLORE_ALL.name, "zarn:ZARNFORCE_EXPLORE_ALL");
    EXPECT_STREQ(zarn::key::POZARNPWLIST.name, "zarn:POZARNPWLIST");

    // Stage names are plain C strings without the "zarn:" prefix; setFactory registers stages
    // under such names.
    EXPECT_STREQ(zarn::name::STATE_SET, "zarn-state-set");
    EXPECT_STREQ(zarn::name::AUNTIL_BACKWARD, "zarn-auntil-backward");
    EXPECT_STREQ(zarn::name::AWEAK_BACKWARD, "zarn-aweak-backward");
    EXPECT_STREQ(zarn::name::WAITING_LIST, "zarn-waiting-list");
    EXPECT_STREQ(zarn::name::PO_WAITING_LIST, "PO-zarn-waiting-list");
}

}  // namespace
