// Named statistics that long-running stages publish so that a job's progress report can show
// the load of a search without knowing its stages. Each job owns one collector (always by a
// shared pointer); stages receive it with "verifier:TELEMETRY", attach themselves and register
// one entry per statistic. The progress report looks up the entry named "Load".
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <string_view>

namespace pipeline {

class TelemetryProvider;

struct TelemetryEntry
{
    int32_t id = 0;                         // the provider's own number for the statistic
    TelemetryProvider* provider = nullptr;  // not owned
    std::string group;                      // "Passed/Waiting set"
    std::string name;                       // "Size", "Load"; entries are found by it
    std::string unit;                       // "states"
    uint16_t flags = 0;                     // stored as given; every provider gives 0x0100
};

class TelemetryProvider
{
public:
    virtual ~TelemetryProvider() = default;
    // The current value of the statistic registered under id; an unknown id raises Bug.
    virtual int64_t getTelemetry(int32_t id) = 0;
};

class TelemetryCollector : public std::enable_shared_from_this<TelemetryCollector>
{
public:
    virtual ~TelemetryCollector() = default;
    // Copies the entry in.
    virtual void add(const TelemetryEntry& entry) = 0;
    // Erases every entry of the provider.
    virtual void remove(const TelemetryProvider* provider) = 0;
};

// The collector of every job: entries in registration order.
class DefaultTelemetryCollector : public TelemetryCollector
{
public:
    void add(const TelemetryEntry& entry) override;
    void remove(const TelemetryProvider* provider) override;
    // The first entry with that name, or null; the pointer stays valid until that entry is
    // removed (later additions do not move it).
    const TelemetryEntry* find(std::string_view name) const;
    std::size_t size() const { return entries.size(); }

private:
    std::list<TelemetryEntry> entries;
};

// Base of the stages that publish statistics: keeps the collector it is attached to alive
// and leaves it on destruction or when attached elsewhere.
class AbstractTelemetryProvider : public TelemetryProvider
{
public:
    AbstractTelemetryProvider() = default;
    AbstractTelemetryProvider(const AbstractTelemetryProvider&) = delete;
    AbstractTelemetryProvider& operator=(const AbstractTelemetryProvider&) = delete;
    ~AbstractTelemetryProvider() override;

    // Leaves the current collector and attaches to this one (null only detaches); the stage
    // then registers its entries. Throws std::bad_weak_ptr when no shared pointer owns the
    // collector, and is then still attached as before.
    void setCollector(TelemetryCollector* collector);

protected:
    TelemetryCollector* collector = nullptr;

private:
    std::shared_ptr<TelemetryCollector> reference;
};

}  // namespace pipeline
