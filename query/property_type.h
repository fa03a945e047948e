// The kinds of property a query record can hold, and the kinds of strategy a query yields.
//
// The numbers are a contract between the query builders and every engine that dispatches on
// them (the symbolic model checker runs 0-13, 40, 41 and 43; the game solver 14-39). 42 is not
// used: no builder yields it and no engine accepts it.
#pragma once

#include <cstdint>

enum PropertyType : std::int32_t {
    PT_AG = 0,                      ///< A[] f
    PT_EF = 1,                      ///< E<> f
    PT_EG = 2,                      ///< E[] f
    PT_AF = 3,                      ///< A<> f
    PT_LEADS_TO = 4,                ///< f --> g
    PT_PROBA_GE_BOX = 5,            ///< Pr[bound]([] f) >= p
    PT_PROBA_GE_DIAMOND = 6,        ///< Pr[bound](<> f) >= p
    PT_PROBA_ESTIMATE_BOX = 7,      ///< Pr[bound]([] f)
    PT_PROBA_ESTIMATE_DIAMOND = 8,  ///< Pr[bound](<> f)
    PT_PROBA_COMPARE = 9,
    PT_PROBA_EXPECTED = 10,  ///< E[bound; runs](min: e) or (max: e)
    PT_SIMULATE = 11,
    PT_SIMULATE_PRED = 12,  ///< simulate with a filter predicate
    PT_MITL = 13,
    PT_CONTROL_AF = 14,     ///< control: A<> f
    PT_CONTROL_AU = 15,     ///< control: A[f U g]
    PT_CONTROL_AG = 16,     ///< control: A[] f
    PT_CONTROL_AW = 17,     ///< control: A[f W g]
    PT_CONTROL_BUCHI = 18,  ///< control: A[] A<> f
    PT_CONTROL_AG_AF = 19,  ///< control: A[] (p && A<> q)
    PT_TEST_AF = 20,        ///< E<> control: A<> f
    PT_TEST_AU = 21,
    PT_TEST_AG = 22,
    PT_TEST_AW = 23,
    PT_TIME_OPT2_AF = 24,  ///< control_t*(a,b): A<> f
    PT_TIME_OPT2_AU = 25,
    PT_TIME_OPT1_AF = 26,  ///< control_t*(a): A<> f
    PT_TIME_OPT1_AU = 27,
    PT_TIME_OPT0_AF = 28,  ///< control_t*: A<> f
    PT_TIME_OPT0_AU = 29,
    PT_PO_CONTROL_AF = 30,  ///< {obs} control: A<> f
    PT_PO_CONTROL_AU = 31,
    PT_PO_CONTROL_AG = 32,
    PT_PO_CONTROL_AW = 33,
    PT_BOUNDED_CONTROL_AU = 34,  ///< control[bound]: A[f U g]
    PT_BOUNDED_CONTROL_AF = 35,  ///< control[bound]: A<> f
    PT_MIN_EXP = 36,
    PT_MAX_EXP = 37,
    PT_LOAD_STRATEGY = 38,
    PT_SAVE_STRATEGY = 39,
    PT_SUP = 40,       ///< sup{cond}: e
    PT_INF = 41,       ///< inf{cond}: e
    PT_SCENARIO = 43,  ///< a scenario query, checked after observer composition
};

enum StrategyKind : std::int32_t {
    SK_NONE = 0,      ///< neither computes nor loads a strategy kept by the solver
    SK_SYMBOLIC = 1,  ///< synthesises a strategy by symbolic game solving
    SK_LEARNED = 2,   ///< learns, optimises or loads a stochastic strategy
};
