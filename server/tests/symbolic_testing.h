// Small models loaded into a session of their own, and the symbolic state form written to
// and read from text, for the tests of the symbolic simulator.
#pragma once

#include "checker/model_checker.h"
#include "model/process.h"
#include "model/symbolic_eval_context.h"
#include "model/symbolic_state.h"
#include "model/system.h"
#include "modeldoc/document.h"
#include "server/engine_session.h"
#include "server/json_reader.h"
#include "server/json_writer.h"
#include "server/symbolic_state_json.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

namespace symbolic_testing {

// A document with the global declaration, the templates' XML and the system line.
inline std::string nta(const std::string& declaration, const std::string& templates, const std::string& system)
{
    return "<nta><declaration>" + declaration + "</declaration>" + templates + "<system>" + system + "</system></nta>";
}

// A template: name, locations' XML (ids are the caller's), initial location id, transitions' XML.
inline std::string xml_template(const std::string& name, const std::string& locations, const std::string& init,
                                const std::string& transitions = "", const std::string& declaration = "")
{
    return "<template><name>" + name + "</name><declaration>" + declaration + "</declaration>" + locations +
           "<init ref='" + init + "'/>" + transitions + "</template>";
}

inline std::string location(const std::string& id, const std::string& invariant = "", const std::string& kind = "")
{
    std::string text = "<location id='" + id + "'><name>" + id + "</name>";
    if (!invariant.empty()) {
        text += "<label kind='invariant'>" + invariant + "</label>";
    }
    if (!kind.empty()) {
        text += "<" + kind + "/>";
    }
    return text + "</location>";
}

// labels: pairs of kind and text, e.g. {{"guard", "x &gt; 2"}}.
inline std::string transition(const std::string& source, const std::string& target,
                              std::initializer_list<std::pair<const char*, const char*>> labels = {})
{
    std::string text = "<transition><source ref='" + source + "'/><target ref='" + target + "'/>";
    for (const auto& [kind, value] : labels) {
        text += std::string("<label kind='") + kind + "'>" + value + "</label>";
    }
    return text + "</transition>";
}

// A session holding the model, which must load without errors.
class loaded_model
{
public:
    explicit loaded_model(const std::string& xml)
    {
        const QORL::Document& document = session.new_system(xml);
        for (const QORL::error_t& error : document.errors) {
            ADD_FAILURE() << error.message << " at " << error.start.path << ": " << error.context;
        }
    }

    System& system() { return *session.model_checker().getSystem(); }
    pooled_state initial() { return session.initial_symbolic_state(); }

    // The model's initial state with text (a state object, braces included) read into it.
    pooled_state read(const std::string& text)
    {
        pooled_state state = initial();
        std::istringstream in(text);
        json_reader reader(in);
        reader.expect('{');
        reader.set_first();
        read_symbolic_state(*state, reader);
        reader.expect('}');
        return state;
    }

    engine_session session;
};

// The state's object as the writer writes it, braces included.
inline std::string written(const SymbolicState& state)
{
    std::ostringstream out;
    json_writer writer(out);
    writer.open_object();
    write_symbolic_state(state, writer);
    writer.close_object();
    return out.str();
}

}  // namespace symbolic_testing
