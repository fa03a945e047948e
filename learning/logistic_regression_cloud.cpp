// LogisticRegressionCloud over liblinear.
#include "learning/logistic_regression_cloud.h"

#include "learning/run_filters.h"

#include <linear.h>

#include <algorithm>
#include <cstddef>

namespace learning {

namespace {

// Standard output carries the protocol: the solver's progress text goes nowhere.
void discard(const char* /*text*/) {}

// The print function is global to liblinear, so this silences the solver for the whole process.
// The static's initialiser runs once, on the first call, even when several threads arrive
// together.
void silenceOnce()
{
    static const bool silenced = [] {
        set_print_string_function(&discard);
        return true;
    }();
    (void)silenced;
}

// The solver must stay a logistic one, because predict_probability fills in probabilities for no
// other kind. With nr_weight 0 the classes weigh the same and both weight pointers may be null.
parameter trainingParameters()
{
    parameter p{};
    p.solver_type = L1R_LR;
    p.eps = 0.01;
    p.C = 1.0;
    p.nr_weight = 0;
    p.weight_label = nullptr;
    p.weight = nullptr;
    p.p = 0.1;
    p.init_sol = nullptr;
    return p;
}

// Features 1 .. m are the components, zeros included; then the bias feature, then the end.
void appendFeatures(std::vector<feature_node>& out, const double* x, uint64_t m, int32_t bias)
{
    // The library expects indices that start at 1 and ascend, closed by index -1. The point (2.5,
    // 0) with bias 1 becomes (1, 2.5), (2, 0), (3, 1), (-1, 0).
    for (uint64_t k = 0; k < m; ++k) {
        out.push_back({static_cast<int>(k + 1), x[k]});
    }
    if (bias >= 0) {
        out.push_back({static_cast<int>(m + 1), 1.0});
    }
    out.push_back({-1, 0.0});
}

}  // namespace

// Takes ownership of the model and inverts its label list: labels 2, 1 give probabilityOf = {1,
// 0}, so class label 1 is found at probability 1.
ModelWrapper::ModelWrapper(model* trained) : trained(trained)
{
    const int classes = get_nr_class(trained);
    std::vector<int> labels(static_cast<size_t>(classes));
    get_labels(trained, labels.data());
    // Without classes max_element would return the end iterator, which must not be dereferenced.
    const int highest = classes == 0 ? 0 : *std::max_element(labels.begin(), labels.end());
    probabilityOf.assign(static_cast<size_t>(std::max(highest, 0)), -1);
    for (int k = 0; k < classes; ++k) {
        if (labels[static_cast<size_t>(k)] >= 1) {
            probabilityOf[static_cast<size_t>(labels[static_cast<size_t>(k)] - 1)] = k;
        }
    }
}

ModelWrapper::~ModelWrapper()
{
    free_and_destroy_model(&trained);
}

void LogisticRegressionCloud::update(const FilterBase& filter)
{
    // Set even when there are no samples, so the flag alone does not prove that a model exists;
    // lookup tests wrapper too.
    trained = true;
    const std::vector<FilterSample>& kept = filter.samples();
    if (kept.empty()) {
        // Drops only this cloud's reference; a copy that shares the model keeps it alive.
        wrapper.reset();
        return;
    }
    actions.clear();
    std::vector<double> labels;
    labels.reserve(kept.size());
    uint64_t longest = 0;
    for (const FilterSample& s : kept) {
        const uint64_t a = actionOf(s.action);
        auto at = std::find(actions.begin(), actions.end(), a);
        if (at == actions.end()) {
            // Inserting at the end returns the new element's position, so known and new actions
            // get their label from the same expression: actions 7, 9, 7 yield labels 1, 2, 1.
            at = actions.insert(at, a);
        }
        labels.push_back(static_cast<double>(at - actions.begin() + 1));
        longest = std::max(longest, s.length);
    }
    // One buffer for every feature vector; rows point into it once it is complete.
    std::vector<feature_node> nodes;
    std::vector<size_t> starts;
    starts.reserve(kept.size());
    for (const FilterSample& s : kept) {
        starts.push_back(nodes.size());
        appendFeatures(nodes, s.point.get(), s.length, bias);
    }
    std::vector<feature_node*> rows;
    rows.reserve(kept.size());
    // The buffer may move while it grows, which is why offsets were kept and pointers are formed
    // only now.
    for (const size_t start : starts) {
        rows.push_back(nodes.data() + start);
    }
    problem prob{};
    prob.l = static_cast<int>(kept.size());
    // The solver sizes its per-feature arrays by n: it must cover the longest point, not
    // only the last one, or a longer earlier point indexes past them.
    prob.n = static_cast<int>(longest + 1);
    prob.y = labels.data();
    prob.x = rows.data();
    prob.bias = static_cast<double>(bias);
    silenceOnce();
    static const parameter params = trainingParameters();
    // The trained model keeps no pointers into the problem, so the local buffers need to live only
    // until train returns.
    wrapper = std::make_shared<ModelWrapper>(train(&prob, &params));
}

LookupResult LogisticRegressionCloud::lookup(CandidateMoves& candidates, uint64_t pointCount, const double* point) const
{
    if (!trained || !wrapper) {
        return {0.0, 0.0};
    }
    std::vector<feature_node> features;
    features.reserve(pointCount + 2);
    appendFeatures(features, point, pointCount, bias);
    // predict_probability writes one value per class, so the buffer must have the model's class
    // count, not the number of candidates.
    std::vector<double> probabilities(static_cast<size_t>(get_nr_class(wrapper->trained)));
    predict_probability(wrapper->trained, features.data(), probabilities.data());
    LookupResult result = noWeights();
    for (CandidateMove& c : candidates.moves) {
        const auto at = std::find(actions.begin(), actions.end(), actionOf(c.edge));
        if (at != actions.end()) {
            const auto label = static_cast<size_t>(at - actions.begin());
            // The position in actions is the class label less one, which is how probabilityOf is
            // indexed; the model's own class order may differ.
            const int k = label < wrapper->probabilityOf.size() ? wrapper->probabilityOf[label] : -1;
            const double p = k >= 0 ? probabilities[static_cast<size_t>(k)] : 0.0;
            // A probability of 0.25 weighs 25, while 0.004 would give 0.4 and is raised to 1, so a
            // trained action keeps a positive weight.
            c.weight = std::max(100.0 * p, 1.0);
        }
        noteWeight(result, c.weight);
    }
    return result;
}

}  // namespace learning
