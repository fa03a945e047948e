// The property keys stages exchange through `setProperty`: one static table of interned
// strings "verifier:NAME". A key is the address of its entry; stages compare keys by pointer,
// never by content, so every sender and receiver uses these objects.
//
// Each entry is reached through a typed `Key<T>`: T is what the value points to (const where
// receivers only read it). `send` and `received` are the one place where a value becomes the
// untyped `const void*` of `setProperty` and back, so a value of another type does not
// compile. A compound that only forwards a key passes the untyped pair on unchanged.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <type_traits>

#include "base/options.h"

class System;
class Expression;
class SymbolicState;
class ExtrapolationInfo;
class ScalarsetInfo;
class AbstractJob;

namespace pipeline {

class TelemetryCollector;
class StrategyInterface;
class TraceStore;
struct SupInfRecord;
class StatePrefetch;

// The waiting order of a passed/waiting list, sent with "verifier:STATE_ORDER".
enum class StateOrderCode : int32_t {
    QUEUE = 0,     // first in, first out: breadth first
    STACK = 1,     // last in, first out: depth first
    PRIORITY = 2,  // by the priority function
};

// A property key whose value points to a T; a function type T sends the function's address.
template <class T>
struct Key
{
    const char* name;  // the interned entry: its address is the key
};

template <class T>
constexpr bool operator==(const char* k, Key<T> key)  // by address, never by content
{
    return k == key.name;
}

namespace detail {

template <class T>
const void* toSlot(T* value)
{
    if constexpr (std::is_function_v<T>) {
        return reinterpret_cast<const void*>(value);
    } else {
        return value;
    }
}

// The slot is const only because setProperty's signature is: a key whose T is not const
// hands the receiver an object it may change or keep, as the sender means it to.
template <class T>
T* fromSlot(const void* value)
{
    if constexpr (std::is_function_v<T>) {
        return reinterpret_cast<T*>(const_cast<void*>(value));
    } else {
        return static_cast<T*>(const_cast<void*>(value));
    }
}

}  // namespace detail

// Sends value (which may be null) to stage under key.
template <class T, class Stage>
void send(Stage& stage, Key<T> key, std::type_identity_t<T>* value)
{
    stage.setProperty(key.name, detail::toSlot<T>(value));
}

// Sends the address of value; a temporary would not outlive the receivers that keep it.
template <class T, class Stage>
requires(!std::is_function_v<T>) void send(Stage& stage, Key<T> key, std::type_identity_t<T>& value)
{
    stage.setProperty(key.name, &value);
}
template <class T, class Stage>
requires(!std::is_function_v<T>) void send(Stage& stage, Key<T> key, std::type_identity_t<T>&& value) = delete;

// The value of a setProperty call when k is this key (compared by address), else null. For
// keys whose value may be null, `receive` tells the two apart.
template <class T>
T* received(Key<T> key, const char* k, const void* value)
{
    return k == key.name ? detail::fromSlot<T>(value) : nullptr;
}

// When k is this key: stores its value (null included) in target and returns true.
template <class T, class Target>
bool receive(Key<T> key, const char* k, const void* value, Target& target)
{
    if (k != key.name) return false;
    target = detail::fromSlot<T>(value);
    return true;
}

}  // namespace pipeline

namespace pipeline::key {

// The interned entries themselves.
namespace slot {
extern const char SYSTEM[];
extern const char JOB[];
extern const char TELEMETRY[];
extern const char EXPRESSION[];
extern const char STRATEGY[];
extern const char COLOR_STATE_SET[];
extern const char TRACESTORE[];
extern const char EXPRESSION_INFO[];
extern const char SCALARSET_INFO[];
extern const char SPACEOPT[];
extern const char EXTRAPOLATE_LU[];
extern const char PASSEDSIZE[];
extern const char STATE_ORDER[];
extern const char PRIORITYFUNCTION[];
extern const char PRUNING[];
extern const char MINCOST[];
extern const char SILENT[];
extern const char SUP_FEEDBACK[];
extern const char CHECKTRACE[];
extern const char REACHEDSTATE[];
extern const char STOP[];
extern const char RECORD_SOURCE[];
extern const char RANDOPTIONS[];
extern const char LIVENESS[];
extern const char OPTIMALITY[];
extern const char OPTIONTRACE[];
extern const char SMCOPTIONS[];
extern const char FEEDBACK[];
extern const char PROBABILITY_BOUND[];
extern const char STATE_PREFETCH[];
}  // namespace slot

// The function type of "verifier:PRIORITYFUNCTION" and "verifier:PRUNING": their value is the
// address of a state cost function itself (a pipeline::CostFunction), not of a variable that
// holds one. The functions sent are the depth and the distance counters' values and the time
// lower bound of pipeline/cost.h (pipeline::INFINITE_COST for an empty zone).
using CostFunctionType = int32_t(const SymbolicState&);

inline constexpr Key<System> SYSTEM{slot::SYSTEM};
inline constexpr Key<AbstractJob> JOB{slot::JOB};
inline constexpr Key<TelemetryCollector> TELEMETRY{slot::TELEMETRY};
// The query's predicate; a receiver that keeps it copies the pointer (may hold null).
inline constexpr Key<const std::shared_ptr<Expression>> EXPRESSION{slot::EXPRESSION};
inline constexpr Key<StrategyInterface> STRATEGY{slot::STRATEGY};  // or null
// COLOR_STATE_SET carries a store of storage/: its typed key lives there (storage/css.h).
inline constexpr Key<TraceStore> TRACESTORE{slot::TRACESTORE};  // or null: no trace wanted
inline constexpr Key<const ExtrapolationInfo> EXPRESSION_INFO{slot::EXPRESSION_INFO};
inline constexpr Key<const ScalarsetInfo> SCALARSET_INFO{slot::SCALARSET_INFO};
inline constexpr Key<const decltype(Options::statespaceConsumption)> SPACEOPT{slot::SPACEOPT};
inline constexpr Key<const bool> EXTRAPOLATE_LU{slot::EXTRAPOLATE_LU};
inline constexpr Key<const decltype(Options::hashtableSize)> PASSEDSIZE{slot::PASSEDSIZE};
inline constexpr Key<const StateOrderCode> STATE_ORDER{slot::STATE_ORDER};
inline constexpr Key<CostFunctionType> PRIORITYFUNCTION{slot::PRIORITYFUNCTION};
inline constexpr Key<CostFunctionType> PRUNING{slot::PRUNING};  // or null
inline constexpr Key<const int32_t> MINCOST{slot::MINCOST};
inline constexpr Key<const bool> SILENT{slot::SILENT};
inline constexpr Key<SupInfRecord> SUP_FEEDBACK{slot::SUP_FEEDBACK};  // the first, or null
inline constexpr Key<const void> CHECKTRACE{slot::CHECKTRACE};        // no value: null
inline constexpr Key<SymbolicState> REACHEDSTATE{slot::REACHEDSTATE};
inline constexpr Key<const char> STOP{slot::STOP};  // the reason, a C string
inline constexpr Key<SymbolicState> RECORD_SOURCE{slot::RECORD_SOURCE};
inline constexpr Key<const Options> RANDOPTIONS{slot::RANDOPTIONS};
inline constexpr Key<const bool> LIVENESS{slot::LIVENESS};
inline constexpr Key<const decltype(Options::optimalityCriterion)> OPTIMALITY{slot::OPTIMALITY};
inline constexpr Key<const decltype(Options::diagnosticTrace)> OPTIONTRACE{slot::OPTIONTRACE};
inline constexpr Key<const Options> SMCOPTIONS{slot::SMCOPTIONS};
inline constexpr Key<std::string> FEEDBACK{slot::FEEDBACK};  // the message to fill
inline constexpr Key<const double> PROBABILITY_BOUND{slot::PROBABILITY_BOUND};
// The store the successors' discrete parts are announced to (pipeline/passed_waiting_list.h), or null.
inline constexpr Key<const StatePrefetch> STATE_PREFETCH{slot::STATE_PREFETCH};

// Every entry above, in table order.
std::span<const char* const> all();

}  // namespace pipeline::key
