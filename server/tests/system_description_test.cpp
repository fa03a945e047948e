// The model description on a system built by hand: which lists of the compiled model go
// into "vars", "clocks", "procs" and "gantt" and in which order, and which parameter
// bindings a process lists. Models loaded from XML are covered end to end.
#include "model/process.h"
#include "model/system.h"
#include "modeldoc/document.h"
#include "server/json_writer.h"
#include "server/system_description.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

namespace {

// Wraps the description in an object, because write_system_description adds named fields to an
// object that its caller has opened. The returned text therefore starts with "{" and ends with
// "}", and the tests can compare it whole or by its beginning.
std::string describe(const QORL::Document& document, const System& system)
{
    std::ostringstream out;
    json_writer writer(out);
    writer.open_object();
    write_system_description(writer, document, system);
    writer.close_object();
    return out.str();
}

// The template name is "T" for each process and no parameters are set, which is why the expected
// entries read "templ":"T","args":[]. The dynamic flag goes straight to addProcess; a process
// added with true must not show up in "procs".
std::shared_ptr<Process> add_process(System& system, const std::string& name, bool dynamic)
{
    auto process = std::make_shared<Process>(name, "T", 0);
    system.addProcess(process, dynamic);
    return process;
}

TEST(SystemDescription, ListsGroupVariablesAndClocksByKindAndLeaveOutWhatIsSpawnedLater)
{
    QORL::Document document;
    System system;
    // Created interleaved: the description groups them by kind, in creation order within
    // each kind.
    system.makeClockVariable("#t(0)", false, false, 0.0);
    // Made before the integer "a" and the array "b", yet expected after them: doubles follow
    // integers and array cells in "vars".
    system.makeFPVariable("f", false, 0.0);
    // The third argument is true only for this clock, and it puts "h" in a second group. It is
    // listed after "#time" although it is made before it.
    system.makeClockVariable("h", false, true, 0.0);
    // Made before "a" but expected last in "vars", as meta variables come after the other kinds.
    system.makeStateMetaVariable("#depth", 0, 10, 0);
    system.makeStateVariable("a", 0, 10, 0, false);
    system.makeClockVariable("#time", false, false, 0.0);
    // One array gives one entry per cell, here "b[0]" and "b[1]".
    system.makeBoolArray("b", 0, {true, false});
    // Not spawned, but still expected in no list: variables made by this call are left out of
    // "vars", unlike "#depth".
    system.makeSystemMetaVariable("context_meta", false, 0, 1, 0, false);
    add_process(system, "P", false);
    add_process(system, "Q", false);
    // What spawns make comes after every static part.
    system.makeClockVariable("spawned_clock", true, false, 0.0);
    // From here on the dynamic flag is true, and none of the spawned names may occur in the
    // expected text.
    system.makeStateVariable("spawned_int", 0, 10, 0, true);
    system.makeFPVariable("spawned_double", true, 0.0);
    add_process(system, "Spawned", true);
    system.compilerLayout().ganttRows.push_back({"G(0)", 0, {}});
    // The quotes in this label check that labels are escaped. Of each row only the label is
    // written, not its number or its empty list.
    system.compilerLayout().ganttRows.push_back({"H \"quoted\"", 1, {}});

    // The comparison covers the whole text, so it also fixes the order of the fields and the
    // defaults of an untouched document: no warnings and all three methods supported.
    EXPECT_EQ("{\"warnings\":[],\"supportedMethods\":{\"stochastic\":true,\"concrete\":true,\"symbolic\":true},"
              "\"vars\":[\"a\",\"b[0]\",\"b[1]\",\"f\",\"#depth\"],"
              "\"clocks\":[\"#t(0)\",\"#time\",\"h\"],"
              "\"procs\":[{\"name\":\"P\",\"templ\":\"T\",\"args\":[]},{\"name\":\"Q\",\"templ\":\"T\",\"args\":[]}],"
              "\"gantt\":[{\"label\":\"G(0)\"},{\"label\":\"H \\\"quoted\\\"\"}]}",
              describe(document, system));
}

TEST(SystemDescription, SupportedMethodsAreWrittenStochasticConcreteSymbolic)
{
    // Each case sets exactly one flag, so a mix-up between the member order and the written order
    // would put the true under a wrong name.
    const struct
    {
        QORL::supported_methods_t methods;  // symbolic, stochastic, concrete
        const char* written;
    } cases[] = {
        {{true, false, false}, "{\"stochastic\":false,\"concrete\":false,\"symbolic\":true}"},
        {{false, true, false}, "{\"stochastic\":true,\"concrete\":false,\"symbolic\":false}"},
        {{false, false, true}, "{\"stochastic\":false,\"concrete\":true,\"symbolic\":false}"},
    };
    System system;
    for (const auto& c : cases) {
        QORL::Document document;
        document.setSupportedMethods(c.methods);
        const std::string text = describe(document, system);
        // The searched text runs on into "vars", which checks that the object holds these three
        // fields only and that "vars" follows it directly.
        EXPECT_NE(std::string::npos, text.find(std::string("\"supportedMethods\":") + c.written + ",\"vars\"")) << text;
    }
}

TEST(SystemDescription, WarningsFollowTheDocumentsOrder)
{
    QORL::Document document;
    document.addPosition(0, 0, 1, "/nta/declaration");
    document.addPosition(20, 0, 2, "/nta/declaration");
    // The warning that lies later in the text is added first, so a writer that sorted by position
    // would fail the test.
    document.addWarning({21, 24}, "$Second", "(typechecking)");
    document.addWarning({2, 5}, "$First", "(typechecking)");
    const std::string text = describe(document, System());
    EXPECT_EQ(0u, text.find("{\"warnings\":["
                            "{\"path\":\"/nta/declaration\",\"begln\":2,\"begcol\":2,\"endln\":2,\"endcol\":5,"
                            "\"msg\":\"$Second\",\"ctx\":\"(typechecking)\"},"
                            "{\"path\":\"/nta/declaration\",\"begln\":1,\"begcol\":3,\"endln\":1,\"endcol\":6,"
                            "\"msg\":\"$First\",\"ctx\":\"(typechecking)\"}],\"supportedMethods\":"))
        << text;
}

TEST(SystemDescription, ProcessListsOnlyReferenceAndConstantBindingsAsRecorded)
{
    Process process("P1", "Template", 0);
    // The two flags mark a reference and a constant, in that order. One of them is enough to be
    // listed: "id", "ref" and "constRef" appear, the last one once although both are set, while
    // "value" and "other" have neither and are dropped.
    process.parameters = {
        {"value", "n + 1", false, false}, {"id", "1", false, true},     {"ref", "a[2]", true, false},
        {"constRef", "k", true, true},    {"other", "3", false, false},
    };
    std::ostringstream out;
    json_writer writer(out);
    // write_process also fills an object that its caller opens and closes.
    writer.open_object();
    write_process(writer, process);
    writer.close_object();
    EXPECT_EQ("{\"name\":\"P1\",\"templ\":\"Template\",\"args\":["
              "{\"par\":\"id\",\"v\":\"1\"},{\"par\":\"ref\",\"v\":\"a[2]\"},{\"par\":\"constRef\",\"v\":\"k\"}]}",
              out.str());
}

}  // namespace
