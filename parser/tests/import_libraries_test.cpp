// Import declarations: finding a native library on the search paths, binding the declared
// functions to its symbols, and the errors of empty names, missing libraries and symbols.
//
// The fixture library (import_fixture_library.cpp) is built into a folder of its own; its path
// lies in the build tree.
#include "tests/support/paths.h"
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "parser/tests/document_builder_helpers.h"

namespace QORL::testing {
namespace {

namespace fs = std::filesystem;

// Reads import declarations into a BuiltDocument and checks three results: the errors reported,
// the libraries the document holds and the address bound to each declared function. A failed load
// or lookup does not stop the declaration, so the function exists with a null address and both
// sides have to be checked. Addresses are untyped; before a call they are cast to the signature
// that the fixture library defines. The builder takes its search paths when it is made, so the
// working directory must be set before that.
const fs::path fixturePath{tolmar_test::binaryPath("parser/import_fixture/libtolmar_import_fixture.so")};

// Wraps a path as a string token for the model text. Nothing is escaped, so the text must not
// contain a quote itself.
std::string quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

// Throws when the body is of another kind or absent, since a cast of a null pointer gives null too
// and there would be nothing to refer to. The reference points into function.body and lasts only
// as long as that does.
const ExternalBlockStatement& externalBody(const function_t& function)
{
    auto* body = dynamic_cast<const ExternalBlockStatement*>(function.body.get());
    if (body == nullptr) throw std::logic_error("not an external function");
    return *body;
}

/// Runs the test body in another working directory and restores the old one afterwards.
class WorkingDirectory
{
public:
    // The old directory is read in the initialiser list, before the body changes it. If the change
    // throws, no object exists and the destructor does not run, but then nothing needs restoring.
    explicit WorkingDirectory(const fs::path& directory) : previous_(fs::current_path())
    {
        fs::current_path(directory);
    }
    // The working directory belongs to the whole process, so it has to be put back even when an
    // ASSERT leaves the test early.
    ~WorkingDirectory() { fs::current_path(previous_); }

private:
    fs::path previous_;
};

TEST(Imports, SearchOrderIsLoaderThenWorkingDirectoryThenGivenPaths)
{
    const std::vector<fs::path> given{"/first", "/second"};
    BuiltDocument built(given);
    const std::vector<fs::path>& paths = built.builder->libraryPaths();
    // An ASSERT, because the indexing below would run past the end of a shorter list.
    ASSERT_EQ(paths.size(), 4u);
    // The empty path stands for the loader's own search.
    EXPECT_EQ(paths[0], fs::path());
    EXPECT_EQ(paths[1], fs::current_path());
    EXPECT_EQ(paths[2], fs::path("/first"));
    EXPECT_EQ(paths[3], fs::path("/second"));
}

TEST(Imports, DeclaredFunctionsBindToTheLibrarysSymbols)
{
    BuiltDocument built;
    built.fragment("import " + quoted(fixturePath.string()) +
                   " { int fixture_add(int a, int b); void fixture_reset(); double fixture_half(double x); };");
    ASSERT_EQ(built.errors(), Texts{});
    EXPECT_EQ(built.document.libraries.size(), 1u);

    const function_t& add = built.function("fixture_add");
    EXPECT_EQ(add.uid.getType().getKind(), EXTERNAL_FUNCTION);
    // The labels of the function type count the first parameter as 1, while the frame counts from
    // 0: a is label 1, and b is frame[1].
    EXPECT_EQ(add.uid.getType().getLabel(1), "a");
    const ExternalBlockStatement& body = externalBody(add);
    EXPECT_TRUE(body.returnsValue);
    EXPECT_TRUE(body.statements.empty());
    ASSERT_EQ(body.frame.getSize(), 2u);
    EXPECT_EQ(body.frame[1].getName(), "b");
    ASSERT_NE(body.functionAddress, nullptr);
    // The cast must repeat the C signature of fixture_add exactly; calling through another
    // function type is undefined behaviour.
    auto* addFunction = reinterpret_cast<int (*)(int, int)>(body.functionAddress);
    EXPECT_EQ(addFunction(2, 3), 5);

    // A void function passes the return check of the function end as well as a valued one.
    EXPECT_FALSE(externalBody(built.function("fixture_reset")).returnsValue);
    auto* half = reinterpret_cast<double (*)(double)>(externalBody(built.function("fixture_half")).functionAddress);
    ASSERT_NE(half, nullptr);
    EXPECT_EQ(half(3.0), 1.5);
    // The parameter frames of all three functions are gone again and no parameters are left over,
    // so a declaration that follows starts from a clean state.
    EXPECT_EQ(built.builder->frames.size(), 1u);
    EXPECT_EQ(built.builder->params.getSize(), 0u);
}

TEST(Imports, ASingleSignatureNeedsNoBraces)
{
    BuiltDocument built;
    built.fragment("import " + quoted(fixturePath.string()) + " int fixture_add(int a, int b);");
    ASSERT_EQ(built.errors(), Texts{});
    EXPECT_NE(externalBody(built.function("fixture_add")).functionAddress, nullptr);
}

TEST(Imports, MissingSuffixIsAppended)
{
    BuiltDocument built;
    // stem() drops the ".so", so the file can only be found if the suffix is put back.
    const fs::path withoutSuffix = fixturePath.parent_path() / fixturePath.stem();
    built.fragment("import " + quoted(withoutSuffix.string()) + " { int fixture_add(int a, int b); };");
    ASSERT_EQ(built.errors(), Texts{});
    EXPECT_NE(externalBody(built.function("fixture_add")).functionAddress, nullptr);
}

TEST(Imports, LibraryIsFoundOnAGivenPathWithoutReportingEarlierAttempts)
{
    // The import gives a bare name, and the fixture's folder is the last of four search paths. The
    // attempts before it fail, yet they leave no error once one path succeeds.
    BuiltDocument built({"/no/such/directory", fixturePath.parent_path()});
    built.fragment("import " + quoted(fixturePath.stem().string()) + " { int fixture_add(int a, int b); };");
    ASSERT_EQ(built.errors(), Texts{});
    EXPECT_EQ(built.document.libraries.size(), 1u);
    EXPECT_NE(externalBody(built.function("fixture_add")).functionAddress, nullptr);
}

TEST(Imports, LibraryIsFoundInTheWorkingDirectory)
{
    // Declared before the document, so it is in force when the builder is made and is undone only
    // after the document is gone.
    WorkingDirectory inFixtureFolder(fixturePath.parent_path());
    BuiltDocument built;  // the builder takes the working directory when it is made
    built.fragment("import " + quoted(fixturePath.filename().string()) + " { int fixture_add(int a, int b); };");
    ASSERT_EQ(built.errors(), Texts{});
    EXPECT_NE(externalBody(built.function("fixture_add")).functionAddress, nullptr);
}

TEST(Imports, MissingLibraryReportsEveryPathAndStillDeclaresItsFunctions)
{
    BuiltDocument built({"/no/such/directory"});
    built.fragment("import \"libtolmar_no_such_library\" { int f(int a); void g(); };");
    const Texts errors = built.errors();
    // One error per search path (loader, working directory, the given path), then one per
    // signature, since no library was ever loaded.
    ASSERT_EQ(errors.size(), 5u);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_NE(errors[i].find("libtolmar_no_such_library.so"), std::string::npos) << errors[i];
    // Errors follow the search order, so the one given path comes third, after the loader and the
    // working directory.
    EXPECT_NE(errors[2].find("/no/such/directory"), std::string::npos) << errors[2];
    EXPECT_EQ(errors[3], "$No_library_loaded");
    EXPECT_EQ(errors[4], "$No_library_loaded");
    EXPECT_TRUE(built.document.libraries.empty());
    EXPECT_EQ(externalBody(built.function("f")).functionAddress, nullptr);
    EXPECT_EQ(externalBody(built.function("g")).functionAddress, nullptr);
}

// In std::filesystem, appending an absolute path to a folder yields the absolute path, so the
// folder makes no difference. Two standard entries and two given ones make four errors with the
// same file name; the signature of f adds the fifth.
TEST(Imports, AbsolutePathIsTriedOncePerSearchPath)
{
    BuiltDocument built({"/a", "/b"});
    built.fragment("import \"/no/such/directory/libx.so\" { void f(); };");
    const Texts errors = built.errors();
    ASSERT_EQ(errors.size(), 5u);
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_NE(errors[i].find("/no/such/directory/libx.so"), std::string::npos) << errors[i];
    EXPECT_EQ(errors[4], "$No_library_loaded");
}

TEST(Imports, EmptyLibraryNameLoadsNothing)
{
    // The scanner reads "" as two invalid tokens, so the empty name reaches the builder only
    // from a caller that reports the event itself.
    BuiltDocument built;
    built.fragment("int before;");
    // The name is passed with its quotes still on, so a pair of quotes is the empty name.
    built.builder->dynamicLoad("\"\"");
    built.builder->typeInt(0);
    built.builder->declExternalFunc("f", "f");
    // Just two errors: an empty name is refused before any search path is tried, otherwise there
    // would be one error for each path.
    EXPECT_EQ(built.errors(), (Texts{"Cannot_load_empty_library_path", "$No_library_loaded"}));
    EXPECT_TRUE(built.document.libraries.empty());
    EXPECT_EQ(externalBody(built.function("f")).functionAddress, nullptr);

    BuiltDocument text;
    text.fragment("import \"\" { int g(); };");
    ASSERT_FALSE(text.errors().empty());
    EXPECT_EQ(text.errors().front(), "$syntax_error: $unexpected invalid token, $expecting T_CHARARR");
    EXPECT_TRUE(text.document.libraries.empty());
}

TEST(Imports, MissingSymbolIsReportedAndDeclaredWithoutAddress)
{
    BuiltDocument built;
    built.fragment("import " + quoted(fixturePath.string()) +
                   " { int no_such_symbol(); int fixture_add(int a, int b); };");
    const Texts errors = built.errors();
    // One bad symbol costs one error, and the signature after it still binds.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("no_such_symbol"), std::string::npos) << errors[0];
    EXPECT_EQ(externalBody(built.function("no_such_symbol")).functionAddress, nullptr);
    EXPECT_NE(externalBody(built.function("fixture_add")).functionAddress, nullptr);
}

TEST(Imports, AliasNamesTheFunctionInTheModel)
{
    BuiltDocument built;
    // The word before = is the name in the model; the name inside the signature is the one looked
    // up in the library.
    built.fragment("import " + quoted(fixturePath.string()) +
                   " { plus = int fixture_add(int a, int b); };\n"
                   "int three() { return plus(1, 2); }");
    ASSERT_EQ(built.errors(), Texts{});
    auto* plus = reinterpret_cast<int (*)(int, int)>(externalBody(built.function("plus")).functionAddress);
    ASSERT_NE(plus, nullptr);
    EXPECT_EQ(plus(20, 22), 42);
    symbol_t unused;
    EXPECT_FALSE(built.document.globals.frame.resolve("fixture_add", unused));
    auto* result = dynamic_cast<ReturnStatement*>(built.function("three").body->back());
    ASSERT_NE(result, nullptr);
    // The call is marked as external through the alias, so it is the kind of the function and not
    // its name that decides.
    EXPECT_EQ(result->expr.getKind(), CALL_EXTERNAL);
}

TEST(Imports, SignaturesBindToTheLastLoadedLibrary)
{
    // The second import fails; its signature is looked up in the library loaded before.
    BuiltDocument built;
    built.fragment("import " + quoted(fixturePath.string()) +
                   " { int fixture_add(int a, int b); };\n"
                   "import \"libtolmar_no_such_library\" { double fixture_half(double x); };");
    // Two errors, for the loader and the working directory. There is no "$No_library_loaded" as a
    // third, because the library loaded first serves the signature.
    EXPECT_EQ(built.errors().size(), 2u);
    EXPECT_NE(externalBody(built.function("fixture_half")).functionAddress, nullptr);
}

TEST(Imports, DuplicateNameIsReportedAndRecorded)
{
    BuiltDocument built;
    built.fragment("int fixture_add; import " + quoted(fixturePath.string()) + " { int fixture_add(int a, int b); };");
    EXPECT_EQ(built.errors(), Texts{"$Duplicate_definition_of fixture_add"});
    // The variable does not count among the functions, so the single entry is the imported
    // function, kept despite the error.
    EXPECT_EQ(built.document.globals.functions.size(), 1u);
}

TEST(Imports, LibrariesStayOpenWithTheDocument)
{
    void* address = nullptr;
    {
        BuiltDocument built;
        built.fragment("import " + quoted(fixturePath.string()) + " { int fixture_count(); };");
        built.builder.reset();  // the builder goes; the document keeps the library
        address = externalBody(built.function("fixture_count")).functionAddress;
        auto* count = reinterpret_cast<int (*)()>(address);
        ASSERT_NE(count, nullptr);
        // The counter is a static of the library and keeps its value while the library stays
        // loaded, so only a lower bound is certain.
        EXPECT_GE(count(), 1);
    }
    // By now the document is destroyed, so the address is only compared and must not be called.
    EXPECT_NE(address, nullptr);
}

}  // namespace
}  // namespace QORL::testing
