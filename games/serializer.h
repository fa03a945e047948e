// Serializer: splits a successor whose zone is a union of several zones into one successor
// per zone, because the game graph stores one zone per node. All but the last zone travel on
// fresh states with the incoming discrete part; the last one reuses the incoming state.
#pragma once

#include "pipeline/stage.h"
#include "pipeline/successor.h"

namespace zarn {

class Serializer : public pipeline::AbstractFilter<pipeline::Successor, pipeline::Successor>
{
public:
    void setProperty(const char*, const void*) override {}
    // Every part goes downstream, even after one was rejected; false when any was.
    bool put(pipeline::Successor* successor) override;
};

}  // namespace zarn
