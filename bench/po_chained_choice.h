// The choice game of tests/models/po_choice.xml chained over k stages, for the benchmarks of
// the partial-observability solver: stage i waits in I_i (x <= 1) until the environment
// moves to A_i or B_i, where the matching action ("left" after A_i, "right" after B_i)
// resets x and leads to the next stage, the other one to Bad; after the last stage comes
// Goal. Actions: SKIP 0 (the environment's), left 1, right 2. Also the job that carries a
// game's observations and predicates.
#pragma once

#include "pipeline/abstract_job.h"
#include "query/query.h"

#include <sstream>
#include <string>

namespace bench_po {

// A job that only carries compiled expressions.
class ObjectiveJob : public AbstractJob
{
public:
    ObjectiveJob() : AbstractJob(Query{}) {}
    void resetLoadProbe() override {}
    void progress() override {}
    void fail(const std::string&) override {}
};

inline std::string chainedChoice(int stages)
{
    std::ostringstream xml;
    xml << "<?xml version=\"1.0\" encoding=\"utf-8\"?><nta><declaration>clock x;</declaration><template><name>P</name>";
    auto location = [&](const std::string& id, const std::string& invariant) {
        xml << "<location id=\"" << id << "\"><name>" << id << "</name>";
        if (!invariant.empty()) xml << "<label kind=\"invariant\">" << invariant << "</label>";
        xml << "</location>";
    };
    for (int i = 0; i < stages; ++i) {
        location("I" + std::to_string(i), "x &lt;= 1");
        location("A" + std::to_string(i), "");
        location("B" + std::to_string(i), "");
    }
    location("Goal", "");
    location("Bad", "");
    xml << "<init ref=\"I0\"/>";
    auto edge = [&](const std::string& from, const std::string& to, const std::string& action, bool reset) {
        xml << "<transition" << (action.empty() ? " controllable=\"false\"" : " action=\"" + action + "\"")
            << "><source ref=\"" << from << "\"/><target ref=\"" << to << "\"/>";
        if (reset) xml << "<label kind=\"assignment\">x = 0</label>";
        xml << "</transition>";
    };
    for (int i = 0; i < stages; ++i) {
        const std::string n = std::to_string(i);
        const std::string next = i + 1 < stages ? "I" + std::to_string(i + 1) : "Goal";
        edge("I" + n, "A" + n, "", false);
        edge("I" + n, "B" + n, "", false);
        edge("A" + n, next, "left", true);
        edge("A" + n, "Bad", "right", false);
        edge("B" + n, next, "right", true);
        edge("B" + n, "Bad", "left", false);
    }
    xml << "</template><system>system P;</system></nta>";
    return xml.str();
}

}  // namespace bench_po
