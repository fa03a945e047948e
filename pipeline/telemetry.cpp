// Telemetry entries, the default collector and the providers' attachment.
#include "pipeline/telemetry.h"

namespace pipeline {

void DefaultTelemetryCollector::add(const TelemetryEntry& entry)
{
    entries.push_back(entry);
}

void DefaultTelemetryCollector::remove(const TelemetryProvider* provider)
{
    entries.remove_if([provider](const TelemetryEntry& e) { return e.provider == provider; });
}

const TelemetryEntry* DefaultTelemetryCollector::find(std::string_view name) const
{
    for (const TelemetryEntry& e : entries) {
        if (e.name == name) return &e;
    }
    return nullptr;
}

AbstractTelemetryProvider::~AbstractTelemetryProvider()
{
    if (collector != nullptr) collector->remove(this);
}

void AbstractTelemetryProvider::setCollector(TelemetryCollector* newCollector)
{
    // Taken first, so that a collector no shared pointer owns leaves everything as it was.
    std::shared_ptr<TelemetryCollector> newReference =
        newCollector != nullptr ? newCollector->shared_from_this() : nullptr;
    if (collector != nullptr) collector->remove(this);
    collector = newCollector;
    reference = std::move(newReference);
}

}  // namespace pipeline
