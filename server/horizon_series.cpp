// The values of a concrete state over time up to a horizon, for "concreteGetHorizon".
#include "server/horizon_series.h"

#include "concrete/errors.h"
#include "concrete/trace_generator.h"
#include "model/concrete_eval_context.h"
#include "model/concrete_state.h"
#include "model/system.h"
#include "model/variable.h"

#include <cmath>
#include <stdexcept>

const char* const negative_horizon_text = "Invalid horizon: Cannot be negative";

namespace {

// Series are named for what they show; a position is needed only for the overflow error of a
// curve, which points at no place in the model.
constexpr QORL::position_t no_position = QORL::position_t::unknown();

const char* const series_type = "pl";
const char* const series_color = "red";

double global_time(const ConcreteState& state)
{
    return state.getClockValuesConst().first[state.system->layout().timeClock];
}

// (t, value) unless the curve already ends there.
void append_changed(Trajectory& curve, double t, double value)
{
    if (curve.points.empty() || curve.points.back() != std::pair(t, value)) {
        curve.points.emplace_back(t, value);
    }
}

template <typename Variables, typename Read>
void sample_each(std::vector<Trajectory>& curves, const Variables& variables, double t, Read&& read)
{
    size_t k = 0;
    for (Variable* variable : variables) {
        append_changed(curves[k++], t, read(*variable));
    }
}

void add_series(std::vector<plain_series>& series, const std::string& title, const Trajectory& curve)
{
    series.push_back({title, series_type, series_color, &curve.points});
}

}  // namespace

HorizonSeries::HorizonSeries(const ConcreteState& state)
    : lastSamples(state.getClockValuesConst().second),
      clocks(state.getClockValuesConst().second),
      integers(state.system->layout().intVariables.size()),
      doubles(state.system->layout().fpVariables.size()),
      metas(state.system->layout().metaVariables.size())
{
}

double HorizonSeries::sampleValues(ConcreteState& state)
{
    const System& system = *state.system;
    const double t = global_time(state);
    ConcreteEvalContext context(&state);
    const auto integer = [&context](Variable& v) { return static_cast<double>(v.getValue(context)); };
    sample_each(integers, system.layout().intVariables, t, integer);
    sample_each(doubles, system.layout().fpVariables, t,
                [&context](Variable& v) { return v.getDoubleValue(context, nullptr); });
    sample_each(metas, system.layout().metaVariables, t, integer);
    return t;
}

void HorizonSeries::sampleClocks(ConcreteState& state, double tolerance)
{
    const System& system = *state.system;
    const double t = global_time(state);
    ConcreteEvalContext context(&state);
    const auto [values, count] = state.getClockValuesConst();
    for (size_t i = 0; i < count && i < clocks.size(); ++i) {
        ClockVariable* clock = system.findClock(i);
        const double v = clock != nullptr ? clock->getDoubleValue(context, nullptr) : values[i];
        const bool stored = clocks[i].addPoint(lastSamples[i], system.clockName(i), no_position, t, v, tolerance);
        lastSamples[i] = {stored, t, v};
    }
}

void HorizonSeries::makeSeries(const System& system)
{
    series.clear();
    for (size_t i = 0; i < clocks.size(); ++i) {
        add_series(series, system.clockName(i), clocks[i]);
    }
    const auto add_each = [this](const auto& variables, const std::vector<Trajectory>& curves) {
        size_t k = 0;
        for (Variable* variable : variables) {
            add_series(series, variable->getName(), curves[k++]);
        }
    };
    add_each(system.layout().intVariables, integers);
    add_each(system.layout().fpVariables, doubles);
    add_each(system.layout().metaVariables, metas);
}

HorizonSeries concrete_horizon_series(System& system, const std::shared_ptr<pipeline::StrategyInterface>& strategy,
                                      const Options& options, const horizon_args& args)
{
    const double horizon = args.horizon;
    if (!std::isfinite(horizon)) {
        throw std::logic_error(INVALID_HORIZON);
    }
    // Letting a negative horizon pass would move every clock back.
    if (horizon < 0) {
        throw std::logic_error(negative_horizon_text);
    }
    TraceGenerator generator(system, &options);
    generator.attachStrategy(strategy);
    ConcreteState state(*args.state);
    HorizonSeries result(state);
    result.sampleValues(state);
    result.sampleClocks(state, 0.0);
    if (generator.needsIntegration(state)) {
        const double target = horizon + global_time(state);
        uint64_t steps = 0;
        while (global_time(state) < target) {
            const double before = global_time(state);
            const double step = generator.integrateStep(state, target - before);
            // A step that no longer moves the time would be taken forever.
            if (!(global_time(state) > before) || ++steps > TraceGenerator::MAX_SLICES) {
                throw std::logic_error(TraceGenerator::horizonTooLargeText());
            }
            // Time may pass only as far as the invariants let it.
            generator.checkCurrentInvariants(state);
            result.sampleClocks(state, step);
        }
    } else {
        generator.advance(state, horizon);
        // Constant rates move the clocks on straight lines: an invariant that holds at both
        // ends holds throughout.
        generator.checkCurrentInvariants(state);
        result.sampleClocks(state, horizon);
    }
    result.sampleValues(state);
    result.makeSeries(system);
    return result;
}
