// Statistical runs under a game strategy go on as runs without one: the strategy's waits are
// raced by the events of the processes it does not control, so that time never passes an
// event that is due. P0 waits in L0 (x <= 3) and may move to L1 (x <= 4); no edge leads to
// Bad, whose exponential rate would let P0 leave it; P1 resets the shared clock x by an
// uncontrollable self-loop at a time of its own under x <= 2.
#include "server/engine_session.h"

#include "base/statistics.h"
#include "modeldoc/document.h"
#include "server/result_records.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>

namespace {

const std::string model = R"(<nta><declaration>clock x;</declaration>
<template><name>P0</name>
<location id="l0"><name>L0</name><label kind="invariant">x &lt;= 3</label></location>
<location id="l1"><name>L1</name><label kind="invariant">x &lt;= 4</label></location>
<location id="bad"><name>Bad</name><label kind="exponentialrate">1</label></location>
<init ref="l0"/>
<transition><source ref="l0"/><target ref="l1"/></transition>
</template>
<template><name>Q1</name>
<location id="k0"><name>L0</name><label kind="invariant">x &lt;= 2</label></location>
<init ref="k0"/>
<transition controllable="false"><source ref="k0"/><target ref="k0"/><label kind="assignment">x = 0</label></transition>
</template>
<system>P1 = Q1(); system P0, P1;</system></nta>)";

TEST(GameStrategyRuns, AnUnreachableLocationIsNeverReachedUnderTheStrategyThatAvoidsIt)
{
    for (const char* seed : {"--seed 1", "--seed 4", "--seed 9"}) {
        engine_session session;
        session.reset_options(seed);
        const QORL::Document& document = session.new_system(model);
        ASSERT_TRUE(document.errors.empty()) << document.errors.front().message;
        const protocol::Result solved = session.check_query("strategy S = control: A[] !P0.Bad");
        ASSERT_EQ(0, std::get<protocol::SymResult>(solved).status) << seed;
        for (const char* query : {"Pr[<=30](<> P0.Bad) under S", "Pr[<=30](<> P0.Bad)"}) {
            const protocol::Result checked = session.check_query(query);
            ASSERT_EQ(1u, checked.index()) << seed << " " << query;
            const auto& estimate = std::get<protocol::SMCResult>(checked);
            EXPECT_GT(estimate.runs, 0) << seed << " " << query;
            EXPECT_EQ(0.0, estimate.interval.lower) << seed << " " << query;
            EXPECT_LE(estimate.interval.upper, 0.05) << seed << " " << query;
        }
    }
}

}  // namespace
