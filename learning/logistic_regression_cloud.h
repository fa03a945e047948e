// LogisticRegressionCloud: the regressor of one discrete state that treats the actions of
// the kept samples as classes and their points as features, trains an L1-regularised
// multi-class logistic regression, and weighs a candidate move 100 * the predicted
// probability of its action, at least 1. Copies share the trained model, which a training
// replaces and never changes in place.
#pragma once

#include "learning/naive_cloud.h"

#include <cstdint>
#include <memory>
#include <vector>

struct model;

namespace learning {

class FilterBase;

// Owns one trained model; also maps each class label to its place among the model's
// probabilities.
class ModelWrapper : public std::enable_shared_from_this<ModelWrapper>
{
public:
    explicit ModelWrapper(model* trained);
    ModelWrapper(const ModelWrapper&) = delete;
    ModelWrapper& operator=(const ModelWrapper&) = delete;
    ~ModelWrapper();

    model* trained = nullptr;
    // probabilityOf[i]: index into the model's probabilities of class label i + 1; -1 when
    // the model has no such class.
    std::vector<int> probabilityOf;
};

class LogisticRegressionCloud
{
public:
    LogisticRegressionCloud() = default;
    LogisticRegressionCloud(const LogisticRegressionCloud&) = default;
    LogisticRegressionCloud& operator=(const LogisticRegressionCloud&) = default;
    virtual ~LogisticRegressionCloud() = default;

    // Trains a new model from the kept samples; without samples drops the model and keeps
    // `actions`. Draws from the process-wide rand() sequence; writes nothing.
    virtual void update(const FilterBase& filter);
    // (0, 0) without writing any weight while there is no model; otherwise writes the
    // weight of each candidate whose action was trained, the others keeping their preset
    // weight, which still counts in the result. point holds pointCount values.
    LookupResult lookup(CandidateMoves& candidates, uint64_t pointCount, const double* point) const;

    // Distinct actions of the last training in order of first appearance; class label i + 1.
    std::vector<uint64_t> actions;
    std::shared_ptr<ModelWrapper> wrapper;
    int32_t bias = 1;
    bool trained = false;
};

}  // namespace learning
