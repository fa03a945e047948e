// The plot records that a statistical result carries. The plot kinds and their writers
// come later; until then a plot holds nothing, and writing one is left to the result
// writer's plot hook (result_records.h).
#pragma once

namespace protocol {

struct Plot
{
};

}  // namespace protocol
