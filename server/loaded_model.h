// LoadedModel: everything the engine session made from one model text. The document, the
// load that scenario queries repeat and, once compiled, the model checker with what was made
// on it (the query builder, the chosen strategies) live in this one record, so nothing of a
// model can outlive it: a new model replaces the whole record, and compiling the model again
// replaces the compiled part, strategies included.
#pragma once

#include <functional>
#include <memory>
#include <optional>

struct Options;
class PropertyBuilder;

namespace checker {
class ModelChecker;
}

namespace pipeline {
class StrategyInterface;
}

namespace QORL {
class Document;
}

class LoadedModel
{
public:
    // A fresh load of the same model text, in a document of its own; empty for a document
    // that was not loaded from a text.
    using Loader = std::function<std::unique_ptr<QORL::Document>()>;
    using Strategy = std::shared_ptr<pipeline::StrategyInterface>;

    // document: not null.
    LoadedModel(std::unique_ptr<QORL::Document> document, Loader loader);
    ~LoadedModel();
    LoadedModel(const LoadedModel&) = delete;
    LoadedModel& operator=(const LoadedModel&) = delete;

    // The model; the query builder refuses every property while it has errors.
    QORL::Document& document() const { return *model; }

    // The model checker; null until compile, and again after drop_checker.
    checker::ModelChecker* model_checker() const;
    // Makes the model checker of the document under options, whatever errors the document
    // holds; compilation faults become its errors. Any other failure leaves no checker.
    // Requires that there is none.
    checker::ModelChecker& compile(const Options& options);
    // Drops the chosen strategies, the model checker and its query builder.
    void drop_checker();

    // The query builder of the model checker, made on first use; it keeps every query it
    // parsed. Requires a model checker.
    PropertyBuilder& property_builder();

    // The strategies that symbolic and concrete simulations follow. Only a strategy of the
    // current model checker, or none, may be chosen: it refers to the compiled model's edges
    // and variables.
    const Strategy& strategy() const;
    const Strategy& zone_strategy() const;
    void choose_strategy(Strategy chosen);
    void choose_zone_strategy(Strategy chosen);

private:
    // What lives only as long as one compilation. Declared in the order that makes the
    // strategies go first, then the checker, then its query builder.
    struct Compiled
    {
        std::shared_ptr<PropertyBuilder> builder;
        std::shared_ptr<checker::ModelChecker> checker;
        Strategy zone_strategy;
        Strategy strategy;
    };

    Loader loader;
    // The checker refers to the document: declared after it, it goes first.
    std::unique_ptr<QORL::Document> model;
    std::optional<Compiled> compiled;
};
