// Fuzz target "session": the request loop over a session that has a model loaded, so that the
// mutated requests reach the model's commands (queries of every kind, strategies, symbolic and
// concrete simulation) instead of failing for want of a model.
//
// The input follows a fixed "newXMLSystem3" request of a small timed game with an integer and
// an uncontrollable edge, finite so that no query runs long. See request_loop_harness.h for
// what may end the loop.
#include "fuzz/fuzz_target.h"
#include "fuzz/request_loop_harness.h"

namespace session_target {
namespace {

// One line, quoted for a JSON string.
constexpr const char* loadModel =
    "{\"cmd\":\"newXMLSystem3\",\"args\":\"<nta><declaration>clock x; int cost; broadcast chan go;"
    "</declaration><template><name>P</name>"
    "<location id='s'><name>S</name><label kind='invariant'>x &lt;= 4</label></location>"
    "<location id='g'><name>G</name></location><location id='b'><name>B</name></location>"
    "<init ref='s'/>"
    "<transition><source ref='s'/><target ref='g'/><label kind='guard'>x &gt;= 2</label>"
    "<label kind='synchronisation'>go!</label><label kind='assignment'>cost = 1</label></transition>"
    "<transition controllable='false'><source ref='s'/><target ref='b'/>"
    "<label kind='guard'>x &gt;= 3</label><label kind='assignment'>cost = 10</label></transition>"
    "</template><system>system P;</system></nta>\"}\n";

void run(const std::uint8_t* data, std::size_t size)
{
    fuzz::runRequestLoop(loadModel + std::string(reinterpret_cast<const char*>(data), size));
}

const fuzz::Registration registered{"session", run};

}  // namespace
}  // namespace session_target
