// Comparing a closed, non-empty DBM with an encoded zone (zones/mindbm.h) without decoding
// where the encoding settles the answer: how the state stores find and relate stored zones.
//
// Relation codes are said of the DBM with respect to the encoded zone (relation_subset: the
// DBM lies inside it). An encoding of another dimension relates as different and is never
// equal. An invalid format ends the process (exit status 2).
#pragma once

#include <cstddef>
#include <cstdint>

#include "zones/bound.h"
#include "zones/constraint.h"

// Without a buffer: relation_subset when dbm lies inside the encoded zone, else
// relation_different. With a buffer (room for n * n bounds): the exact relation. When the
// encoding alone cannot decide, the encoding is decoded into the buffer and compared; only
// then is the buffer written, so a caller that sets its first bound to 0 beforehand and
// finds it 1 afterwards holds the decoded DBM.
dbm::relation_t dbm_min_relation(const dbm::raw_bound_t* dbm, uint32_t n, const uint32_t* encoding,
                                 dbm::raw_bound_t* buffer);

// True when the encoded zone equals dbm.
bool dbm_min_equals(const dbm::raw_bound_t* dbm, uint32_t n, const uint32_t* encoding);

// dbm_min_equals with the caller's minimal graph of dbm (bit matrix and count, untrimmed or
// trimmed). Against a minimal form the graph is trimmed in place and *count updated, so
// callers pass copies; the same matrix and count can then go to dbm_min_write_graph.
bool dbm_min_equals_graph(const dbm::raw_bound_t* dbm, uint32_t n, uint32_t* graph, size_t* count,
                          const uint32_t* encoding);
