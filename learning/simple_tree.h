// SimpleTree: our own stand-in for the closed library that reads, evaluates and prints the
// trees of imported strategies. It reads a whole strategy file of the form learned strategies
// are saved in (strategy_file.h) and keeps what an imported strategy asks of it: the action
// names by number, the state and point variable names, the minimise flag, one regressor per
// discrete key, and the regressors' text to write back.
//
// Regressors: an "act->point->val" table (action number to value; a text such as "inf" is
// no value; a value may also be a point tree of such values, as the point-space learners
// write them), a "point->act->val" leaf (action number to count) or tree ({"var", "bound",
// "low", "high"}: low when the point variable lies below the bound), or an error object,
// which has no value. Keys are found by hashing the state values, not by a scan; copies
// share the parsed regressors.
#pragma once

#include "learning/state_key.h"

#include <cstdint>
#include <iosfwd>
#include <limits>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace learning {

class SimpleTree
{
public:
    // Whether the values are costs: the first regressor's "minimize" (false without any).
    bool minimize = false;

    SimpleTree() = default;
    virtual ~SimpleTree() = default;
    SimpleTree(const SimpleTree&) = default;
    SimpleTree& operator=(const SimpleTree&) = default;

    // Reads the whole strategy file from in; the flags and the number are not used. A file
    // that is not such a strategy throws std::runtime_error naming the line and column, and
    // so does an action number of 2^32 - 1 or more, or of actionLimit or more: the actions
    // are kept by number, so a file cannot make the reader hold more than the model has.
    // Refused as well: a regressor's action the "actions" do not name, a member that stands
    // twice in an object, a number beyond the doubles (1e999), a regressor "representation"
    // other than those written, and, when the expected names are given, a state or point
    // variable other than the one expected at its place.
    static SimpleTree parse(std::istream& in, bool, bool, double,
                            uint64_t actionLimit = std::numeric_limits<uint32_t>::max(),
                            const std::vector<std::string>* stateVariables = nullptr,
                            const std::vector<std::string>* pointVariables = nullptr);

    // The action names, entry i the text of action number i (empty for a number not named).
    std::vector<std::string>& actions() { return actionNames; }
    const std::vector<std::string>& stateVariables() const { return stateNames; }
    const std::vector<std::string>& pointVariables() const { return pointNames; }

    // The value of the action with the given number for the key of the state values (one
    // per state variable) at the point (one value per point variable); NaN when the key, the
    // action or a value is unknown, or the number is not an action's (4294967295 for
    // none).
    double value(const double* state, const double* point, uint32_t action) const;

    // Writes the regressors as the file held them (without the blanks before the closing
    // brace), prefix at the start of every line but the first.
    void print_c(std::ostream& os, const std::string& prefix) const;

    struct Regressors;

private:
    std::vector<std::string> actionNames;
    std::vector<std::string> stateNames;
    std::vector<std::string> pointNames;
    std::shared_ptr<const Regressors> regressors;
};

}  // namespace learning
