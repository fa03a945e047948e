// The external learner plug-in interface: the C functions that a user's shared library
// exports to learn for learning method -1. The server loads the library named by the
// environment variable TOLMAR_EXTERNAL_LEARNER_LIBRARY each time such a learning query
// starts (dlopen, immediate binding), finds these functions by name and calls them from its
// one thread, one at a time. A plug-in includes this header to get the signatures right.
//
// - The handle is the plug-in's learner object, made by alloc, copied by clone and released
//   by dealloc; the server never looks into it.
// - Counts and action numbers are uint64_t. The controllable edges that do not receive on a
//   channel (the static processes in order, each process's edges in order) are numbered
//   0 .. n - 1, and waiting is number n: alloc is told n + 1 actions.
// - Values are arrays of doubles, one per state variable or point variable in the order of
//   the query's lists, readable during the call only (null when the list is empty).
// - predict returns a weight; a weight that is negative, infinite or NaN counts as 0.
// - print returns the learner's text for the strategy file, allocated with new[] (the server
//   releases it with delete[]), or null, which fails the file. It is asked even before
//   alloc, with a null handle.
// - alloc, dealloc, clone, print, predict, flush and one of the two sample handlers are
//   required.
#pragma once

#include <cstdint>

extern "C" {

void* tolmar_external_learner_alloc(bool minimize, uint64_t stateVariables, uint64_t pointVariables, uint64_t actions);
void tolmar_external_learner_dealloc(void* handle);
void* tolmar_external_learner_clone(void* handle);
// A step of an accepted training run: the action taken in the from state and the value
// accrued up to the to state.
void tolmar_external_learner_sample_handler(void* handle, uint64_t action, const double* fromState,
                                            const double* fromPoint, const double* toState, const double* toPoint,
                                            double value);
// The same, for the steps the trainer hands over online.
void tolmar_external_learner_online_sample_handler(void* handle, uint64_t action, const double* fromState,
                                                   const double* fromPoint, const double* toState,
                                                   const double* toPoint, double value);
// The end of a batch of runs: what was sampled may be learned now.
void tolmar_external_learner_flush(void* handle);
double tolmar_external_learner_predict(void* handle, bool deterministic, uint64_t action, const double* state,
                                       const double* point);
char* tolmar_external_learner_print(void* handle);
}
