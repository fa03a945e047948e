// Small stages and records for the tests of the pipeline and of the stages above it: a stage
// that logs what reaches it, a sink that collects or rejects items, and a successor record
// shaped like the engine's (a state with a trace index and a cost that counts its releases,
// a transition with its edge array).
#pragma once

#include "pipeline/stage.h"
#include "pipeline/trace.h"

#include <string>
#include <vector>

namespace pipeline_testing {

// Appends "<name>.<operation>" to a shared log; counts its destruction.
class LoggingStage : public pipeline::Sink<int>
{
public:
    LoggingStage(std::string name, std::vector<std::string>& log) : name(std::move(name)), log(log) {}
    ~LoggingStage() override { log.push_back(name + ".delete"); }
    void init() override { log.push_back(name + ".init"); }
    void finish() override { log.push_back(name + ".finish"); }
    void setProperty(const char* key, const void*) override { log.push_back(name + ".set " + key); }
    bool put(int*) override { return true; }

private:
    std::string name;
    std::vector<std::string>& log;
};

// Keeps the items it is given and answers `accept`.
template <typename T>
class CollectingSink : public pipeline::Sink<T>
{
public:
    bool accept = true;
    std::vector<T*> items;
    bool put(T* item) override
    {
        items.push_back(item);
        return accept;
    }
};

struct TestState
{
    int32_t traceIndex = -1;
    int32_t cost = 0;
    int releases = 0;
    void release() { ++releases; }
};

struct TestTransition
{
    pipeline::StepData edges = nullptr;
};

struct TestSuccessor
{
    TestState* state = nullptr;
    TestTransition transition;
};

}  // namespace pipeline_testing
