/*
 * Keeps a model document together with what is compiled from it. compile makes and loads a checker
 * first and stores it in the optional compiled part last; the query builder and the two strategies
 * then hang on that part. Dropping the checker empties the part in one step, after which the
 * getters fall back to null or an empty strategy.
 */
#include "server/loaded_model.h"

#include "checker/model_checker.h"
#include "games/zarn_model_checker.h"
#include "modeldoc/document.h"
#include "pipeline/strategy_interface.h"
#include "query/property_builder.h"

#include <cassert>

LoadedModel::LoadedModel(std::unique_ptr<QORL::Document> document, Loader loader)
    : loader(std::move(loader)), model(std::move(document))
{
    assert(model != nullptr);
}

LoadedModel::~LoadedModel() = default;

checker::ModelChecker* LoadedModel::model_checker() const
{
    return compiled ? compiled->checker.get() : nullptr;
}

checker::ModelChecker& LoadedModel::compile(const Options& options)
{
    assert(!compiled);
    // The game checker answers every query: games itself, the others through ModelChecker.
    std::shared_ptr<checker::ModelChecker> made = std::make_shared<zarn::ZarnModelChecker>(*model, options);
    // The checker gets the loader before load runs. An exception up to this point destroys the
    // local pointer and leaves compiled empty, so compile can be called again.
    made->setModelLoader(loader);
    made->load();
    compiled.emplace();
    compiled->checker = std::move(made);
    return *compiled->checker;
}

void LoadedModel::drop_checker()
{
    compiled.reset();
}

PropertyBuilder& LoadedModel::property_builder()
{
    assert(compiled);
    if (!compiled->builder) {
        compiled->builder = compiled->checker->makePropertyBuilder();
    }
    return *compiled->builder;
}

const LoadedModel::Strategy& LoadedModel::strategy() const
{
    // The getter returns a reference, so the empty answer needs an object that outlives the call.
    static const Strategy none;
    return compiled ? compiled->strategy : none;
}

const LoadedModel::Strategy& LoadedModel::zone_strategy() const
{
    static const Strategy none;
    return compiled ? compiled->zone_strategy : none;
}

void LoadedModel::choose_strategy(Strategy chosen)
{
    // Clearing the choice is allowed without a checker and then does nothing; there is no part to
    // hold a strategy.
    assert(compiled || chosen == nullptr);
    if (compiled) compiled->strategy = std::move(chosen);
}

void LoadedModel::choose_zone_strategy(Strategy chosen)
{
    assert(compiled || chosen == nullptr);
    if (compiled) compiled->zone_strategy = std::move(chosen);
}
