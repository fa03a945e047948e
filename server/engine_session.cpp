// The engine session object and the global protocol-handler holder.
//
// Both live in this unit so that their order is fixed: the holder and its exit hook
// come first, the session after them, so that at exit the session is destroyed first
// and the handler (which the session's listener points to) after it.
#include "server/engine_session.h"

#include "model/exceptions.h"
#include "modeldoc/document.h"
#include "server/option_string.h"
#include "server/protocol_handler.h"

#include <cstdlib>
#include <stdexcept>

const char* const initial_state_not_defined_text = "$The_initial_state_is_not_defined";

namespace {

std::unique_ptr<protocol_handler> handler_holder;

const bool handler_hook_registered = std::atexit(delete_protocol_handler_at_exit) == 0;

engine_session session_object;

// The document error at position, with both ends looked up in document.
QORL::error_t locate(const QORL::Document* document, const QORL::position_t& position, const std::string& message,
                     const std::string& context)
{
    if (document == nullptr) {
        throw std::logic_error("No document to locate the error in");
    }
    return QORL::error_t(document->findPosition(position.start), document->findPosition(position.end), position,
                         message, context);
}

}  // namespace

engine_session::engine_session() = default;
engine_session::~engine_session() = default;

engine_session& engine_session::instance()
{
    return session_object;
}

void engine_session::add_library_paths(std::filesystem::path directory)
{
    library_paths.clear();
    library_paths.push_back(directory / "lib");
    library_paths.push_back(std::move(directory));
}

void engine_session::release_model()
{
    // The session holds no model checker or query builder so far: nothing to drop.
}

void engine_session::release()
{
    release_model();
}

void engine_session::reset_options(const std::string& text)
{
    update_options([&text](Options& record) {
        record = default_options();
        parse_option_string(record, text);
    });
}

void engine_session::update_options(const std::function<void(Options&)>& change)
{
    // The change works on a copy: a string that fails half-way leaves nothing applied.
    Options changed = options;
    change(changed);
    const bool same_model = binds_same_model(options, changed);
    options = std::move(changed);
    if (!same_model) {
        // The compiled model no longer fits the options.
        release_model();
    }
    // The session holds no model checker yet; once it does, a checker whose model still
    // fits takes the new options here, and a dropped one is made again on the document.
}

QORL::error_t engine_session::located_error(const CannotEvaluateExpression& e) const
{
    return locate(document.get(), e.getPosition(), e.what(), e.getContext());
}

QORL::error_t engine_session::initial_state_error(const InitialStateUndefinedException& e) const
{
    return locate(document.get(), e.getPosition(), initial_state_not_defined_text, e.getContext());
}

void release_session_at_exit()
{
    engine_session::instance().release();
}

void install_protocol_handler(std::unique_ptr<protocol_handler> handler)
{
    handler_holder = std::move(handler);
}

protocol_handler* installed_protocol_handler()
{
    return handler_holder.get();
}

void delete_protocol_handler_at_exit()
{
    (void)handler_hook_registered;
    handler_holder.reset();
}
