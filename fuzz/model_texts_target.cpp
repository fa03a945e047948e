// Fuzz target "model_texts": the text entry points of the modelling and query languages.
//
// Byte 0 chooses the entry point (bits 0-1: 0 a whole model text, 1 an expression, 2 query
// text with the check of each property, 3 a model fragment) and the syntax (bit 2 set: the
// old syntax). A fragment takes its kind from byte 1 (0..21, and -1: outside the kinds). The
// rest, up to the first NUL, is the text. Expressions and queries are read against a small
// model that declares a name of every kind.
//
// The loaders throw nothing; a fragment may end with NotSupportedException, because the
// document builder lacks the query slots that the property kinds reach.
#include <vector>

#include "fuzz/fuzz_target.h"
#include "modeldoc/document.h"
#include "parser/builder/document_builder.h"
#include "parser/builder/expression_builder.h"
#include "parser/builder/not_supported_exception.h"
#include "parser/parser.h"
#include "parser/source_position.h"
#include "typecheck/model_loading.h"
#include "typecheck/type_checker.h"

namespace model_texts_target {
namespace {

// A clean model with a type, a constant, bounded and plain variables, arrays, a record,
// clocks, channels of each kind, functions and two processes of one template.
const char* const CONTEXT_MODEL = "typedef struct { int a; bool b; } S;\n"
                                  "const int N = 3;\n"
                                  "typedef int[0,N-1] id_t;\n"
                                  "int[0,10] i; int a[N]; bool b; double d; S s; meta int m;\n"
                                  "clock x, y; hybrid clock h;\n"
                                  "chan c; broadcast chan bc; urgent chan u[N];\n"
                                  "int f(int v, int &r) { r = v; return v + 1; }\n"
                                  "int g(int v) { return v * 2; }\n"
                                  "process P(const id_t id) {\n"
                                  "  clock z; int k;\n"
                                  "  state A { z <= 5 }, B, C;\n"
                                  "  commit C; init A;\n"
                                  "  trans A -> B { guard z > 2; sync c!; assign k = id, z = 0; },\n"
                                  "        B -> C { sync c?; }, C -> A { };\n"
                                  "}\n"
                                  "P1 = P(0); P2 = P(1);\n"
                                  "system P1, P2;\n";

// Loads the context model; a fault in it is the harness's own.
void loadContext(QORL::Document& doc)
{
    const bool clean = QORL::loadModelText(CONTEXT_MODEL, doc, true);
    fuzz::require(clean, "the context model does not load cleanly");
}

// A query builder as the checkers own one: each finished property is checked at once.
class CheckingQueryBuilder : public QORL::ExpressionBuilder
{
public:
    explicit CheckingQueryBuilder(QORL::Document& doc) : ExpressionBuilder(doc), checker_(doc, false) {}

    void property() override
    {
        const QORL::expression_t formula = fragments.get(0);
        fragments.pop();
        checker_.checkProperty(formula);
    }
    void scenario(const char*) override {}
    void subjection(const char*) override {}
    void strategyDeclaration(const char*) override {}
    void imitation(const char*) override {}
    bool isQueryBuilder() override { return true; }

private:
    QORL::TypeChecker checker_;
};

void modelText(const std::string& text, bool newSyntax)
{
    QORL::Document doc;
    bool clean = false;
    fuzz::callAllowing<>("loadModelText", [&] { clean = QORL::loadModelText(text.c_str(), doc, newSyntax); });
    fuzz::require(clean == !doc.hasErrors(), "loadModelText's result disagrees with the document's errors");
}

void expression(const std::string& text, bool newSyntax)
{
    QORL::Document doc;
    loadContext(doc);
    fuzz::callAllowing<>("loadExpressionText", [&] { QORL::loadExpressionText(text.c_str(), doc, newSyntax); });
}

void queries(const std::string& text)
{
    QORL::Document doc;
    loadContext(doc);
    CheckingQueryBuilder builder(doc);
    int result = 0;
    fuzz::callAllowing<>("parseQueryText", [&] { result = QORL::parseQueryText(text.c_str(), &builder, "/queries"); });
    fuzz::require(result == 0 || result == -1, "parseQueryText returned " + std::to_string(result));
}

void fragment(const std::string& text, bool newSyntax, int kind)
{
    QORL::Document doc;
    QORL::resetSourcePositions();
    QORL::DocumentBuilder builder(doc, {});
    int result = 0;
    fuzz::callAllowing<QORL::NotSupportedException>("parseModelFragment", [&] {
        result = QORL::parseModelFragment(text.c_str(), &builder, newSyntax, static_cast<QORL::FragmentKind>(kind),
                                          "/fragment");
    });
    fuzz::require(result == 0 || result == -1, "parseModelFragment returned " + std::to_string(result));
}

void run(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return;
    const bool newSyntax = (data[0] & 4) == 0;
    switch (data[0] & 3) {
    case 0: modelText(fuzz::textOf(data + 1, size - 1), newSyntax); break;
    case 1: expression(fuzz::textOf(data + 1, size - 1), newSyntax); break;
    case 2: queries(fuzz::textOf(data + 1, size - 1)); break;
    default:
        if (size >= 2) fragment(fuzz::textOf(data + 2, size - 2), newSyntax, data[1] % 23 - 1);
        break;
    }
}

const fuzz::Registration registered{"model_texts", run};

}  // namespace
}  // namespace model_texts_target
