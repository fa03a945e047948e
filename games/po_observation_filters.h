// The observation cuts of partial observability: `POPartitionFilter` cuts a zone into one
// part per combination of truth values of the observation expressions, `PostDelayFilter`
// cuts a delayed zone into the part where waiting keeps the entry's observation and the
// borders where waiting first enters another one, and `SimpleDelayFilter` delays a
// successor under the invariants before the post-delay cut.
//
// Partition numbers are bit masks: bit i is set when observation expression i holds. Parts
// are kept newest first; the list is a vector whose back is the front, so that parts reuse
// the vector's storage from one put to the next.
#pragma once

#include <cstdint>
#include <vector>

#include "model/symbolic_state.h"
#include "pipeline/stage.h"
#include "pipeline/successor.h"
#include "zones/fed.h"

class Expression;

namespace zarn {

// One part of a cut: its zone and its partition number.
struct POPart
{
    dbm::fed_t zone;
    uint32_t number;
};

// What both cutting filters share: the observation expressions of the job, the discrete
// template of the last state put, and the parts (back = front of the list).
class POCutBase
{
public:
    POCutBase() = default;
    POCutBase(const POCutBase&) = delete;
    POCutBase& operator=(const POCutBase&) = delete;
    ~POCutBase();

    // The parts, the front (taken next) last.
    const std::vector<POPart>& parts() const { return partList; }
    void clear() { partList.clear(); }
    // Keeps of every part what lies in zone; parts left empty go.
    void restrictParts(const dbm::fed_t& zone);

protected:
    // "verifier:JOB": the job's compiled expressions, in its order.
    void readJob(const char* key, const void* value);
    // Fills out from the template and the front part; false when no part is left.
    bool takePart(SymbolicState& out);
    void releaseTemplate();
    void keepTemplate(const SymbolicState& state);
    // The bit of expression i; more than 32 observations would share bits.
    static uint32_t bitOf(uint64_t i);

    std::vector<POPart> partList;
    std::vector<Expression*> expressions;
    SymbolicState* stateTemplate = nullptr;
};

class POPartitionFilter : public pipeline::Buffer<SymbolicState, SymbolicState>, public POCutBase
{
public:
    void finish() override;
    void setProperty(const char* key, const void* value) override { readJob(key, value); }
    // Owns the state and gives it back to its pool. The part list must be empty.
    bool put(SymbolicState* state) override;
    int64_t size() override { return static_cast<int64_t>(partList.size()); }
    bool take(SymbolicState& out) override { return takePart(out); }
};

class PostDelayFilter : public pipeline::Buffer<pipeline::Successor, SymbolicState>, public POCutBase
{
public:
    void finish() override;
    void setProperty(const char* key, const void* value) override { readJob(key, value); }
    // The successor's zone is already delayed; its state's partition number is the entry's.
    // Owns the state and gives it back to its pool. The part list must be empty.
    bool put(pipeline::Successor* successor) override;
    int64_t size() override { return static_cast<int64_t>(partList.size()); }
    bool take(SymbolicState& out) override { return takePart(out); }
};

// Lets time pass on the successor's zone under the invariants and hands it on; an empty
// zone goes on as well.
class SimpleDelayFilter : public pipeline::AbstractFilter<pipeline::Successor, pipeline::Successor>
{
public:
    bool put(pipeline::Successor* successor) override;
    // The last state's zone after the delay, before the stages after this one widen it.
    const dbm::fed_t& reached() const { return delayed; }

private:
    dbm::fed_t delayed;
};

}  // namespace zarn
