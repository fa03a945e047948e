// Reading a strategy file into a SimpleTree: a small JSON reader (objects keep their members
// in order, strings are unescaped, every value knows where it starts in the text), then the
// strategy's parts taken from the JSON values. The regressors' text is kept as read, so that
// an imported strategy writes its file back unchanged.
#include "learning/simple_tree.h"

#include "base/utf8.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <istream>
#include <iterator>
#include <limits>
#include <new>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>

namespace learning {

namespace {

constexpr double NO_VALUE = std::numeric_limits<double>::quiet_NaN();

struct Json
{
    enum Kind { NONE, BOOLEAN, NUMBER, STRING, ARRAY, OBJECT };
    Kind kind = NONE;
    double number = 0.0;
    std::string text;
    // The items of an array, the member values of an object.
    std::vector<Json> items;
    // The member names of an object, in order.
    std::vector<std::string> names;
    // Where the value starts and ends in the file.
    std::size_t begin = 0;
    std::size_t end = 0;

    Json() = default;
    Json(Json&&) noexcept = default;
    Json& operator=(Json&&) noexcept = default;
    // Values nested as deep as a strategy's trees go without a destructor inside another:
    // the nested values are moved out first. One that finds no room to move to stays and
    // goes with its parent.
    ~Json()
    {
        std::vector<Json> pending;
        const auto takeNested = [&pending](std::vector<Json>& from) {
            for (Json& item : from) {
                if (item.items.empty()) continue;
                try {
                    pending.push_back(std::move(item));
                } catch (const std::bad_alloc&) {
                }
            }
        };
        takeNested(items);
        while (!pending.empty()) {
            Json nested = std::move(pending.back());
            pending.pop_back();
            takeNested(nested.items);
        }
    }

    const Json* member(std::string_view name) const
    {
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (names[i] == name) return &items[i];
        }
        return nullptr;
    }
};

// A number that strtod could not hold: past the largest double (read as infinity) or so
// small that it read as 0. No writer of strategies writes one; taken, it would stand for
// another number.
bool outOfRange(double value)
{
    return errno == ERANGE && (std::isinf(value) || value == 0.0);
}

// The error of the file at a position: "line L, column C: what" (the loader names the file).
[[noreturn]] void fail(std::string_view text, std::size_t at, const std::string& what)
{
    std::size_t line = 1;
    std::size_t column = 1;
    for (std::size_t i = 0; i < at && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    throw std::runtime_error("line " + std::to_string(line) + ", column " + std::to_string(column) + ": " + what);
}

class JsonReader
{
public:
    explicit JsonReader(std::string_view text) : text(text) {}

    Json document()
    {
        Json value = read();
        blanks();
        if (at < text.size()) fail(text, at, "text after the strategy");
        return value;
    }

private:
    // An object or array whose members are being read, with the names it has and the name
    // of the member whose value comes next.
    struct Open
    {
        Json value;
        std::unordered_set<std::string> seen;
        std::string name;
    };

    std::string_view text;
    std::size_t at = 0;

    void blanks()
    {
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r')) ++at;
    }
    void expect(char c)
    {
        blanks();
        if (at >= text.size() || text[at] != c) fail(text, at, std::string("'") + c + "' expected");
        ++at;
    }
    bool take(char c)
    {
        blanks();
        if (at < text.size() && text[at] == c) {
            ++at;
            return true;
        }
        return false;
    }

    // A member's name and its colon.
    void memberName(Open& object)
    {
        blanks();
        if (at >= text.size() || text[at] != '"') fail(text, at, "a member name expected");
        const std::size_t nameAt = at;
        std::string name = string();
        // A second member of the same name would be read past: whichever one counts, the
        // file says two things.
        if (!object.seen.insert(name).second) fail(text, nameAt, "the member \"" + name + "\" stands twice");
        expect(':');
        object.name = std::move(name);
    }

    // One value, its nesting followed with a stack of the objects and arrays still open
    // rather than down the call stack: a strategy's tree nests as deep as it has splits.
    Json read()
    {
        std::vector<Open> open;
        for (;;) {
            blanks();
            if (at >= text.size()) fail(text, at, "a value expected");
            Json value;
            value.begin = at;
            const char c = text[at];
            if (c == '{' || c == '[') {
                value.kind = c == '{' ? Json::OBJECT : Json::ARRAY;
                ++at;
                if (!take(c == '{' ? '}' : ']')) {
                    open.push_back({std::move(value), {}, {}});
                    if (c == '{') memberName(open.back());
                    continue;
                }
            } else if (c == '"') {
                value.kind = Json::STRING;
                value.text = string();
            } else if (word("true") || word("false")) {
                value.kind = Json::BOOLEAN;
                value.number = c == 't' ? 1.0 : 0.0;
            } else if (word("null")) {
                value.kind = Json::NONE;
            } else {
                value.kind = Json::NUMBER;
                value.number = number();
            }
            value.end = at;
            // The finished value goes into the container it stands in, which it may close,
            // and so on outwards.
            for (;;) {
                if (open.empty()) return value;
                Open& parent = open.back();
                const bool object = parent.value.kind == Json::OBJECT;
                parent.value.items.push_back(std::move(value));
                if (object) parent.value.names.push_back(std::move(parent.name));
                if (take(',')) {
                    if (object) memberName(parent);
                    break;
                }
                expect(object ? '}' : ']');
                value = std::move(parent.value);
                value.end = at;
                open.pop_back();
            }
        }
    }

    bool word(std::string_view w)
    {
        if (text.substr(at, w.size()) != w) return false;
        at += w.size();
        return true;
    }

    double number()
    {
        const std::size_t start = at;
        while (at < text.size() && (std::isdigit(static_cast<unsigned char>(text[at])) != 0 || text[at] == '-' ||
                                    text[at] == '+' || text[at] == '.' || text[at] == 'e' || text[at] == 'E')) {
            ++at;
        }
        const std::string digits(text.substr(start, at - start));
        char* end = nullptr;
        errno = 0;
        const double value = digits.empty() ? 0.0 : std::strtod(digits.c_str(), &end);
        if (digits.empty() || end != digits.c_str() + digits.size()) fail(text, start, "a value expected");
        if (outOfRange(value)) fail(text, start, "the number " + digits + " is out of range");
        return value;
    }

    // The string at the opening quote, unescaped.
    std::string string()
    {
        const std::size_t start = at;
        ++at;
        std::string out;
        for (;;) {
            if (at >= text.size()) fail(text, start, "unterminated string");
            const char c = text[at++];
            if (c == '"') return out;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (at >= text.size()) fail(text, start, "unterminated string");
            const char e = text[at++];
            switch (e) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': unicode(out); break;
            default: fail(text, at - 2, std::string("unknown escape \\") + e);
            }
        }
    }

    // \uXXXX (a surrogate pair as one code point) as UTF-8. Half a pair stands for no
    // character: no writer of strategies writes one.
    void unicode(std::string& out)
    {
        const std::size_t escape = at - 2;
        uint32_t code = hex4();
        if (code >= 0xDC00 && code < 0xE000) fail(text, escape, "a lone surrogate");
        if (code >= 0xD800 && code < 0xDC00) {
            if (text.substr(at, 2) != "\\u") fail(text, escape, "a lone surrogate");
            at += 2;
            const uint32_t low = hex4();
            if (low < 0xDC00 || low >= 0xE000) fail(text, at - 6, "invalid surrogate pair");
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        }
        base::appendUtf8(out, code);
    }

    uint32_t hex4()
    {
        if (at + 4 > text.size()) fail(text, at, "four hexadecimal digits expected");
        uint32_t code = 0;
        for (int i = 0; i < 4; ++i) {
            const char h = text[at++];
            code <<= 4;
            if (h >= '0' && h <= '9') {
                code |= static_cast<uint32_t>(h - '0');
            } else if (h >= 'a' && h <= 'f') {
                code |= static_cast<uint32_t>(h - 'a' + 10);
            } else if (h >= 'A' && h <= 'F') {
                code |= static_cast<uint32_t>(h - 'A' + 10);
            } else {
                fail(text, at - 1, "four hexadecimal digits expected");
            }
        }
        return code;
    }
};

// One regressor of a key: values by action number, straight or in the leaves of a tree.
struct KeyRegressor
{
    // An inner node tests point variable var against bound; a leaf has var -1.
    struct Node
    {
        int64_t var = -1;
        double bound = 0.0;
        uint32_t low = 0;
        uint32_t high = 0;
        std::vector<double> values;
    };
    // Empty for a regressor without values (an error object); node 0 is the root.
    std::vector<Node> nodes;
    // An "act->point->val" regressor with point trees: the root of each action's tree (NONE
    // for an action without a value), whose leaves hold the one value. Empty otherwise.
    static constexpr uint32_t NONE = 0xffffffff;
    std::vector<uint32_t> roots;

    double value(const double* point, uint32_t action) const
    {
        if (nodes.empty()) return NO_VALUE;
        uint32_t at = 0;
        if (!roots.empty()) {
            if (action >= roots.size() || roots[action] == NONE) return NO_VALUE;
            at = roots[action];
            action = 0;
        }
        const Node* node = &nodes[at];
        while (node->var >= 0) {
            node = &nodes[point[node->var] < node->bound ? node->low : node->high];
        }
        return action < node->values.size() ? node->values[action] : NO_VALUE;
    }
};

}  // namespace

struct SimpleTree::Regressors
{
    std::unordered_map<StateKey, KeyRegressor, StateKeyHash> byKey;
    std::string text;
};

namespace {

// Reads the parts of one strategy file.
class TreeBuilder
{
public:
    TreeBuilder(std::string_view text, std::size_t actions, std::size_t points,
                const std::vector<std::string>* actionNames = nullptr)
        : text(text), actions(actions), points(points), actionNames(actionNames)
    {
    }

    const Json& need(const Json& object, std::string_view name, Json::Kind kind)
    {
        const Json* found = object.member(name);
        if (found == nullptr) fail(text, object.begin, "no \"" + std::string(name) + "\"");
        if (found->kind != kind) fail(text, found->begin, "\"" + std::string(name) + "\" has the wrong kind");
        return *found;
    }

    std::vector<std::string> names(const Json& list)
    {
        std::vector<std::string> out;
        for (const Json& item : list.items) {
            if (item.kind != Json::STRING) fail(text, item.begin, "a name expected");
            out.push_back(item.text);
        }
        return out;
    }

    // An action number written as a member name.
    uint64_t actionNumber(const std::string& name, std::size_t at)
    {
        if (name.empty() || name.size() > 19 || name.find_first_not_of("0123456789") != std::string::npos) {
            fail(text, at, "\"" + name + "\" is no action number");
        }
        return std::stoull(name);
    }

    // A value of an action: a number, or "inf" for none (what the writers write).
    double value(const Json& item)
    {
        if (item.kind == Json::NUMBER) return item.number;
        if (item.kind != Json::STRING || item.text != "inf") fail(text, item.begin, "a number or \"inf\" expected");
        return NO_VALUE;
    }

    // A member that, when present, must be a text among the known ones.
    void knownText(const Json& object, std::string_view name, std::initializer_list<std::string_view> known)
    {
        const Json* found = object.member(name);
        if (found == nullptr) return;
        if (found->kind != Json::STRING || std::find(known.begin(), known.end(), found->text) == known.end()) {
            fail(text, found->begin, "\"" + std::string(name) + "\" has a value this reader does not know");
        }
    }

    // An action number of a regressor: one the file's "actions" names.
    uint64_t knownAction(const std::string& name, std::size_t at)
    {
        const uint64_t action = actionNumber(name, at);
        if (action >= actions || (actionNames != nullptr && (*actionNames)[action].empty())) {
            fail(text, at, "action " + name + " is not one of the file's \"actions\"");
        }
        return action;
    }

    // The values of an action-number object.
    std::vector<double> values(const Json& object)
    {
        std::vector<double> out(actions, NO_VALUE);
        for (std::size_t i = 0; i < object.names.size(); ++i) {
            const Json& item = object.items[i];
            const uint64_t action = knownAction(object.names[i], item.begin);
            out[action] = value(item);
        }
        return out;
    }

    // The node of a point tree and its children, appended to nodes; its index. The leaves
    // of a "point->act->val" tree hold values by action; those of one action's tree (single)
    // hold its value alone.
    uint32_t node(const Json& root, std::vector<KeyRegressor::Node>& nodes, bool single = false)
    {
        // The nodes still to read, each with the index of its parent and the side it hangs
        // on; low sides first, so that a node's subtree follows it, low before high.
        constexpr uint32_t NO_PARENT = std::numeric_limits<uint32_t>::max();
        struct Pending
        {
            const Json* object;
            uint32_t parent;
            bool low;
        };
        const auto first = static_cast<uint32_t>(nodes.size());
        std::vector<Pending> pending{{&root, NO_PARENT, false}};
        while (!pending.empty()) {
            const auto [object, parent, low] = pending.back();
            pending.pop_back();
            const auto index = static_cast<uint32_t>(nodes.size());
            if (parent != NO_PARENT) (low ? nodes[parent].low : nodes[parent].high) = index;
            if (single && object->kind != Json::OBJECT) {
                nodes.emplace_back();
                nodes[index].values.assign(1, value(*object));
                continue;
            }
            if (object->kind != Json::OBJECT) fail(text, object->begin, "a tree node expected");
            nodes.emplace_back();
            if (object->member("var") == nullptr) {
                if (single) fail(text, object->begin, "a value or a tree node expected");
                nodes[index].values = values(*object);
                continue;
            }
            const Json& var = need(*object, "var", Json::NUMBER);
            if (!(var.number >= 0) || var.number >= static_cast<double>(points) ||
                var.number != std::floor(var.number)) {
                fail(text, var.begin, "no point variable has this number");
            }
            nodes[index].var = static_cast<int64_t>(var.number);
            nodes[index].bound = need(*object, "bound", Json::NUMBER).number;
            const Json* lowSide = object->member("low");
            const Json* highSide = object->member("high");
            if (lowSide == nullptr || highSide == nullptr) fail(text, object->begin, "a split without both children");
            pending.push_back({highSide, index, false});
            pending.push_back({lowSide, index, true});
        }
        return first;
    }

    KeyRegressor regressor(const Json& entry)
    {
        if (entry.kind != Json::OBJECT) fail(text, entry.begin, "a regressor expected");
        KeyRegressor out;
        const Json& body = need(entry, "regressor", Json::OBJECT);
        knownText(entry, "representation", {"simpletree", "covariance", "logistic"});
        if (body.member("error") != nullptr) return out;
        knownText(entry, "type", {"act->point->val", "point->act->val"});
        const Json* type = entry.member("type");
        const auto isTree = [](const Json& item) { return item.kind == Json::OBJECT; };
        if (type != nullptr && type->kind == Json::STRING && type->text == "act->point->val" &&
            std::any_of(body.items.begin(), body.items.end(), isTree)) {
            // Values that vary over the point: one tree per action.
            out.nodes.emplace_back();
            out.roots.assign(actions, KeyRegressor::NONE);
            for (std::size_t i = 0; i < body.names.size(); ++i) {
                const uint64_t action = knownAction(body.names[i], body.items[i].begin);
                out.roots[action] = node(body.items[i], out.nodes, true);
            }
        } else if (type != nullptr && type->kind == Json::STRING && type->text == "act->point->val") {
            out.nodes.emplace_back();
            out.nodes[0].values = values(body);
        } else {
            node(body, out.nodes);
        }
        return out;
    }

    // The state values of a key "(v1,v2,...)", one per state variable.
    StateKey key(const std::string& name, std::size_t at, std::size_t states)
    {
        if (name.size() < 2 || name.front() != '(' || name.back() != ')') fail(text, at, "\"" + name + "\" is no key");
        std::vector<double> parts;
        const std::string inner = name.substr(1, name.size() - 2);
        std::size_t from = 0;
        while (!inner.empty() && from <= inner.size()) {
            const std::size_t comma = std::min(inner.find(',', from), inner.size());
            const std::string part = inner.substr(from, comma - from);
            char* end = nullptr;
            errno = 0;
            const double v = std::strtod(part.c_str(), &end);
            if (part.empty() || end != part.c_str() + part.size()) fail(text, at, "\"" + name + "\" is no key");
            if (outOfRange(v)) fail(text, at, "the number " + part + " of the key \"" + name + "\" is out of range");
            parts.push_back(v);
            from = comma + 1;
        }
        // A strategy without state variables keys its one state by the constant 1.
        if (states == 0 && parts.size() == 1 && parts[0] == 1.0) return StateKey{};
        if (parts.size() != states) fail(text, at, "\"" + name + "\" does not give every state variable");
        StateKey out;
        out.length = parts.size();
        if (!parts.empty()) {
            out.values = std::shared_ptr<double[]>(new double[parts.size()]);
            std::copy(parts.begin(), parts.end(), out.values.get());
        }
        return out;
    }

    // The names of a variable list, which must be those expected, in their order: the tree
    // reads its values by position.
    std::vector<std::string> variables(const Json& list, const std::vector<std::string>* expected, const char* kind)
    {
        std::vector<std::string> out = names(list);
        if (expected == nullptr) return out;
        for (std::size_t i = 0; i < out.size() && i < expected->size(); ++i) {
            if (out[i] != (*expected)[i]) {
                fail(text, list.items[i].begin,
                     std::string(kind) + " variable \"" + out[i] + "\" is not the query's (\"" + (*expected)[i] +
                         "\" stands there)");
            }
        }
        return out;
    }

private:
    std::string_view text;
    std::size_t actions;
    std::size_t points;
    // The action names, when the actions of regressors are to be checked against them.
    const std::vector<std::string>* actionNames;
};

}  // namespace

SimpleTree SimpleTree::parse(std::istream& in, bool, bool, double, uint64_t actionLimit,
                             const std::vector<std::string>* stateVariables,
                             const std::vector<std::string>* pointVariables)
{
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) throw std::runtime_error("the file could not be read");
    // Names and action texts are compared and written back as they are read: bytes that are
    // no UTF-8 (a surrogate's, a cut sequence) would stand for no character.
    if (const std::size_t bad = base::firstInvalidUtf8(text); bad < text.size()) {
        fail(text, bad, "bytes that are not UTF-8");
    }
    const Json root = JsonReader(text).document();
    if (root.kind != Json::OBJECT) fail(text, root.begin, "the strategy is no object");

    SimpleTree tree;
    TreeBuilder reading(text, 0, 0);
    // A file of another kind or version is refused, not read as if it were this one.
    if (const Json* version = root.member("version");
        version != nullptr && (version->kind != Json::NUMBER || version->number != 1.0)) {
        fail(text, version->begin, "\"version\" must be 1.0");
    }
    reading.knownText(root, "type", {"state->regressor"});
    reading.knownText(root, "representation", {"map"});
    const Json& actions = reading.need(root, "actions", Json::OBJECT);
    for (std::size_t i = 0; i < actions.names.size(); ++i) {
        const Json& value = actions.items[i];
        const uint64_t number = reading.actionNumber(actions.names[i], value.begin);
        if (value.kind != Json::STRING) fail(text, value.begin, "an action text expected");
        if (number >= std::numeric_limits<uint32_t>::max()) fail(text, value.begin, "too large an action number");
        if (number >= actionLimit) {
            fail(text, value.begin,
                 "action " + std::to_string(number) + " is not one of the model's " + std::to_string(actionLimit) +
                     " actions (0 to " + std::to_string(actionLimit - 1) + ")");
        }
        if (number >= tree.actionNames.size()) tree.actionNames.resize(number + 1);
        tree.actionNames[number] = value.text;
    }
    tree.stateNames = reading.variables(reading.need(root, "statevars", Json::ARRAY), stateVariables, "state");
    tree.pointNames = reading.variables(reading.need(root, "pointvars", Json::ARRAY), pointVariables, "point");

    const Json& entries = reading.need(root, "regressors", Json::OBJECT);
    TreeBuilder building(text, tree.actionNames.size(), tree.pointNames.size(), &tree.actionNames);
    auto regressors = std::make_shared<Regressors>();
    for (std::size_t i = 0; i < entries.names.size(); ++i) {
        const std::string& name = entries.names[i];
        const Json& entry = entries.items[i];
        if (regressors->byKey.empty() && entry.kind == Json::OBJECT) {
            const Json* minimize = entry.member("minimize");
            tree.minimize = minimize != nullptr && minimize->number != 0.0;
        }
        if (const Json* minimize = entry.kind == Json::OBJECT ? entry.member("minimize") : nullptr;
            minimize != nullptr &&
            (minimize->kind != Json::NUMBER || (minimize->number != 0.0 && minimize->number != 1.0))) {
            fail(text, minimize->begin, "\"minimize\" must be 0 or 1");
        }
        StateKey key = building.key(name, entry.begin, tree.stateNames.size());
        if (!regressors->byKey.emplace(std::move(key), building.regressor(entry)).second) {
            fail(text, entry.begin, "the key \"" + name + "\" stands twice");
        }
    }
    // Between the braces, without the blanks that lead to the closing one.
    std::string_view inner(text.data() + entries.begin + 1, entries.end - entries.begin - 2);
    while (!inner.empty() &&
           (inner.back() == ' ' || inner.back() == '\t' || inner.back() == '\n' || inner.back() == '\r')) {
        inner.remove_suffix(1);
    }
    regressors->text = inner;
    tree.regressors = std::move(regressors);
    return tree;
}

double SimpleTree::value(const double* state, const double* point, uint32_t action) const
{
    if (regressors == nullptr || action >= actionNames.size()) return NO_VALUE;
    // The caller's values, looked up in place.
    StateKey key;
    key.length = stateNames.size();
    if (key.length > 0) key.values = std::shared_ptr<double[]>(std::shared_ptr<double[]>(), const_cast<double*>(state));
    const auto found = regressors->byKey.find(key);
    return found == regressors->byKey.end() ? NO_VALUE : found->second.value(point, action);
}

void SimpleTree::print_c(std::ostream& os, const std::string& prefix) const
{
    if (regressors == nullptr) return;
    for (const char c : regressors->text) {
        os << c;
        if (c == '\n') os << prefix;
    }
}

}  // namespace learning
