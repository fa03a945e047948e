// The engine session: the current model, its options and strategies, and what loading a model
// and applying an option string do to them. main owns the one session of the server.
#include "server/engine_session.h"

#include "base/exceptions.h"
#include "base/memory_info.h"
#include "base/process_stats.h"
#include "checker/model_checker.h"
#include "model/concrete_state.h"
#include "model/exceptions.h"
#include "model/symbolic_state.h"
#include "model/system.h"
#include "modeldoc/document.h"
#include "pipeline/strategy_interface.h"
#include "server/learning_engines.h"
#include "server/option_string.h"
#include "server/progress.h"
#include "server/protocol_errors.h"
#include "server/random_seeds.h"
#include "smc/engines.h"
#include "typecheck/model_loading.h"
#include "zones/work_watch.h"

#include <chrono>
#include <optional>
#include <stdexcept>

const char* const initial_state_not_defined_text = "$The_initial_state_is_not_defined";
const char* const initial_state_undefined_text = "$The_initial_state_is_undefined";
const char* const initial_state_invalid_invariant_text = "$The_initial_state_with_invalid_invariant";
const char* const no_model_checker_text = "Model Checker requested when not initialized";

namespace {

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

engine_session::engine_session()
{
    // Installed by this call rather than by statics of their library, which the linker drops.
    smc::registerEngines();
    install_learning_engines();
}

engine_session::~engine_session()
{
    release();
}

void engine_session::add_library_paths(std::filesystem::path directory)
{
    life.expectIdle();
    library_paths.clear();
    library_paths.push_back(directory / "lib");
    library_paths.push_back(std::move(directory));
}

void engine_session::install_listener(progress_listener* target)
{
    listener = target;
    options.silenceProgress = false;
    // A checker built before keeps a copy of the options; its engines read the flag there.
    if (has_model_checker()) {
        checker::ModelChecker& checker = model_checker();
        Options kept = checker.getOptions();
        kept.silenceProgress = false;
        checker.setOptions(kept);
    }
}

checker::ModelChecker& engine_session::model_checker() const
{
    checker::ModelChecker* checker = model ? model->model_checker() : nullptr;
    if (checker == nullptr) {
        throw RuntimeException("%s", no_model_checker_text);
    }
    return *checker;
}

bool engine_session::has_model_checker() const
{
    return model && model->model_checker() != nullptr;
}

QORL::Document* engine_session::document() const
{
    return model ? &model->document() : nullptr;
}

const QORL::Document* engine_session::refused_document() const
{
    return refused ? &refused->document() : nullptr;
}

void engine_session::set_document(std::unique_ptr<QORL::Document> document)
{
    life.expectIdle();
    model.reset();
    if (document) {
        model = std::make_unique<LoadedModel>(std::move(document), nullptr);
    }
}

const std::shared_ptr<pipeline::StrategyInterface>& engine_session::strategy() const
{
    static const std::shared_ptr<pipeline::StrategyInterface> none;
    return model ? model->strategy() : none;
}

const std::shared_ptr<pipeline::StrategyInterface>& engine_session::zone_strategy() const
{
    static const std::shared_ptr<pipeline::StrategyInterface> none;
    return model ? model->zone_strategy() : none;
}

namespace {

// Whether the initial state exists as a concrete state, its invariants holding.
bool concrete_initial_state_holds(const System& system)
{
    try {
        ConcreteState::createInitial(system);
        return true;
    } catch (const InitialStateUndefinedException&) {
        return false;
    } catch (const CannotEvaluateExpression&) {
        return false;
    }
}

// Records in document what keeps the compiled model from having an initial state.
void check_initial_state(checker::ModelChecker& model, QORL::Document& document)
{
    try {
        model.getSystem()->createInitialState()->release();
    } catch (const InitialStateUndefinedException& e) {
        document.addError(e.getPosition(), initial_state_undefined_text, e.getContext());
    } catch (const SymbolicEvaluationError& e) {
        // Caught before its base: queries still run on such a model. Zones cannot take the
        // model's doubles (x <= 2.5), so the initial valuation is asked concretely: only an
        // invariant it breaks is worth the warning; symbolic queries are refused when asked.
        if (!concrete_initial_state_holds(*model.getSystem())) {
            document.addWarning(e.getPosition(), initial_state_invalid_invariant_text, e.getContext());
        }
    } catch (const CannotEvaluateExpression& e) {
        document.addError(e.getPosition(), e.what(), e.getContext());
    }
}

}  // namespace

namespace {

// Reports progress while a model loads and ends the load at an interrupt: a model of a million
// cells takes seconds to parse, check and compile. The loading code polls the thread's work
// watch (once per XML node read, per variable declared, checked and made, per location, edge
// and function checked, per unrolled copy, per edge made for a select value, every few million
// instructions run); each poll reads the clock, since the polls of a run of byte code
// lie millions of instructions apart, and a report goes out once a second.
class load_watch final : public dbm::work_watch
{
public:
    explicit load_watch(progress_listener& listener) : listener(listener), lastReport(clock::now()) {}

    void poll() override
    {
        if (clock::now() - lastReport < std::chrono::seconds(1)) return;
        base::ProcessStats stats;
        stats.sample();
        base::MemoryInfo memory;
        base::readMemoryInfo(memory);
        if (listener.on_progress(figures_of(stats, memory, 0))) {
            throw InterruptedException("%s", interrupted_by_user_text);
        }
        // The time the client took to answer counts towards the next second.
        lastReport = clock::now();
    }

private:
    using clock = std::chrono::steady_clock;
    progress_listener& listener;
    clock::time_point lastReport;
};

}  // namespace

QORL::Document& engine_session::new_system(const std::string& xml)
{
    life.expectIdle();
    std::optional<load_watch> watch;
    std::optional<dbm::scoped_work_watch> watching;
    if (listener != nullptr && !options.silenceProgress) {
        watch.emplace(*listener);
        watching.emplace(*watch);
    }
    // Nothing of the previous model stays, whether this one loads or not.
    forget_model();
    refused.reset();
    const bool new_syntax = !old_syntax_flag();
    // Scenario queries compose into loads of their own, made the same way.
    LoadedModel::Loader loader = [xml, new_syntax, paths = library_paths] {
        auto loaded = std::make_unique<QORL::Document>();
        QORL::loadXmlModelBuffer(xml.c_str(), *loaded, new_syntax, paths);
        return loaded;
    };
    model = std::make_unique<LoadedModel>(std::make_unique<QORL::Document>(), std::move(loader));
    QORL::Document& document = model->document();
    try {
        QORL::loadXmlModelBuffer(xml.c_str(), document, new_syntax, library_paths);
        if (!document.errors.empty()) {
            return refuse_model();
        }
        checker::ModelChecker& checker = model->compile(options);
        if (!document.errors.empty()) {
            // A model that does not compile: nothing of it may answer a later request.
            return refuse_model();
        }
        check_initial_state(checker, document);
    } catch (...) {
        forget_model();
        throw;
    }
    return document;
}

QORL::Document& engine_session::refuse_model()
{
    // The checker refers to the document: it goes first.
    model->drop_checker();
    refused = std::move(model);
    return refused->document();
}

void engine_session::forget_model()
{
    model.reset();
}

void engine_session::prepare_model()
{
    life.expectIdle();
    if (has_model_checker()) {
        return;
    }
    if (!model) {
        throw protocol_error("No document received");
    }
    model->compile(options);
}

void engine_session::drop_checker()
{
    // A chosen strategy refers to the compiled model it was made on (its edges, its
    // variables): followed on another model it reads freed memory or chooses nothing.
    if (model) {
        model->drop_checker();
    }
}

void engine_session::release_model()
{
    life.expectIdle();
    drop_checker();
}

void engine_session::release()
{
    // Not asserted idle: the destructor runs also when an exception leaves a job.
    drop_checker();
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
    life.expectIdle();
    // The change works on a copy: a string that fails half-way leaves nothing applied.
    Options changed = options;
    change(changed);
    const bool same_model = binds_same_model(options, changed);
    options = std::move(changed);
    // A given seed restarts every generator: the ones made from now on through the seed
    // counter (before a new compilation makes the model's), the model's own explicitly.
    const bool seeded = seed_requested(options);
    const auto seed = static_cast<uint32_t>(options.seed);
    if (seeded) {
        seed_random_generators(static_cast<int64_t>(seed) + 1);
    }
    if (same_model) {
        if (has_model_checker()) {
            model_checker().setOptions(options);
        }
    } else {
        // The compiled model no longer fits the options: compile it again. The strategies
        // made on the old one are gone with it, the chosen ones too.
        release_model();
        if (model) {
            prepare_model();
        }
    }
    if (seeded && has_model_checker()) {
        model_checker().reseedModel(seed);
    }
}

std::vector<std::string> engine_session::strategy_names() const
{
    std::vector<std::string> names;
    for (const auto& entry : model_checker().getStrategies()) {
        names.push_back(entry.first);
    }
    return names;
}

std::shared_ptr<pipeline::StrategyInterface> engine_session::select_strategy(const std::string& name)
{
    auto& strategies = model_checker().getStrategies();
    std::shared_ptr<pipeline::StrategyInterface> found;
    if (const auto entry = strategies.find(name); entry != strategies.end()) {
        found = entry->second;
    }
    if (!found) {
        model->choose_strategy(nullptr);
    }
    return found;
}

void engine_session::set_strategy(const std::string& name)
{
    life.expectIdle();
    std::shared_ptr<pipeline::StrategyInterface> chosen = name.empty() ? nullptr : select_strategy(name);
    if (model) {
        model->choose_strategy(std::move(chosen));
    }
}

void engine_session::set_zone_strategy(const std::string& name)
{
    life.expectIdle();
    std::shared_ptr<pipeline::StrategyInterface> chosen = name.empty() ? nullptr : select_strategy(name);
    // Refused here, not at every later step: the symbolic simulator cannot follow it, and
    // the choice stays as it was.
    pipeline::requireZoneStable(chosen.get());
    if (model) {
        model->choose_zone_strategy(std::move(chosen));
    }
}

QORL::error_t engine_session::located_error(const CannotEvaluateExpression& e) const
{
    return locate(document(), e.getPosition(), e.what(), e.getContext());
}

QORL::error_t engine_session::initial_state_error(const InitialStateUndefinedException& e) const
{
    return locate(document(), e.getPosition(), initial_state_not_defined_text, e.getContext());
}
