# Compiler settings shared by every target, and helpers for libraries and tests.

# Reproducible floating point: no contraction into fused multiply-add, no fast-math.
add_compile_options(-ffp-contract=off -fno-fast-math)
add_compile_options(-Wall -Wextra)

# The libFuzzer build of fuzz/ (scripts/fuzz configures it in build/fuzz): every library is
# instrumented for coverage and built with the sanitizers. It needs clang and is never part of CI.
option(TOLMAR_FUZZ "Build the libFuzzer executables of fuzz/ (clang only)" OFF)
if(TOLMAR_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "TOLMAR_FUZZ needs clang: configure with -DCMAKE_CXX_COMPILER=clang++-14")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer -O1 -g)
  add_link_options(-fsanitize=address,undefined)
endif()

if(TOLMAR_SANITIZE)
  # Line tables (-g1) are all that sanitizer reports need, and they compile faster than -g.
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer -O1 -g1)
  add_link_options(-fsanitize=address,undefined)
  # Contracts too costly for every debug build (base/expensive_assert.h) are checked here.
  add_compile_definitions(TOLMAR_EXPENSIVE_ASSERTS)
  # The test executables are large with sanitizer and line-table sections; lld links them in a
  # fraction of the time the default linker takes.
  find_program(TOLMAR_LLD ld.lld)
  if(TOLMAR_LLD AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    add_link_options(-fuse-ld=lld)
  endif()
else()
  set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG")
  set(CMAKE_C_FLAGS_RELEASE "-O2 -DNDEBUG")
endif()

# One precompiled header of the standard headers most library sources include, built once with
# the libraries' flags and reused by each of them: parsing these headers costs more than
# compiling many sources themselves.
option(TOLMAR_LIB_PCH "Share one precompiled header of standard headers between the libraries" ON)
function(tolmar_lib_pch_target)
  if(NOT TOLMAR_LIB_PCH OR TARGET tolmar_lib_pch)
    return()
  endif()
  set(source ${PROJECT_BINARY_DIR}/tolmar_lib_pch.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT "// The precompiled header alone.\n")
  add_library(tolmar_lib_pch STATIC ${source})
  target_precompile_headers(tolmar_lib_pch PRIVATE
    <algorithm> <cassert> <cmath> <cstddef> <cstdint> <cstdlib> <cstring> <functional> <limits>
    <map> <memory> <optional> <ostream> <set> <sstream> <stdexcept> <string> <utility> <vector>)
endfunction()

# tolmar_library(<name> SOURCES ... [DEPS ...])
# One static library per subsystem folder; includes are written from the repository root.
function(tolmar_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
  if(ARG_DEPS)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  endif()
  tolmar_lib_pch_target()
  if(TARGET tolmar_lib_pch)
    target_precompile_headers(${name} REUSE_FROM tolmar_lib_pch)
  endif()
  tolmar_unity(${name})
endfunction()

# One precompiled header shared by every test executable: GoogleTest and the standard
# headers most tests include cost more to compile than most test files themselves.
# Built once (tolmar_test_pch) with the flags of the tests and reused by each of them.
option(TOLMAR_TEST_PCH "Share one precompiled header between the test executables" ON)
function(tolmar_test_pch_target)
  if(NOT TOLMAR_BUILD_TESTS OR NOT TOLMAR_TEST_PCH OR TARGET tolmar_test_pch)
    return()
  endif()
  set(source ${PROJECT_BINARY_DIR}/tolmar_test_pch.cpp)
  # An executable, so that the header is compiled as position-independent executable code,
  # exactly as the tests that reuse it (a mismatch would make the compiler ignore it).
  file(CONFIGURE OUTPUT ${source} CONTENT "int main() { return 0; }\n")
  add_executable(tolmar_test_pch ${source})
  target_include_directories(tolmar_test_pch PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
  target_link_libraries(tolmar_test_pch PRIVATE GTest::gmock GTest::gtest)
  if(TOLMAR_SANITIZE)
    target_compile_options(tolmar_test_pch PRIVATE -O0)
  endif()
  # GoogleTest's mock headers too: in a unity batch they would otherwise be parsed after a
  # source's `using namespace dbm`, which makes their unqualified testing:: ambiguous.
  target_precompile_headers(tolmar_test_pch PRIVATE
    <gtest/gtest.h> <gmock/gmock.h> <algorithm> <cmath> <cstdint> <functional> <limits> <map>
    <memory> <set> <sstream> <string> <vector>)
endfunction()

# The sanitized build compiles its sources a few to a translation unit (a unity build): most of
# a source's compile time goes in the project headers it parses and the inline functions it
# instantiates and emits, which the sources of one library or executable share. Other builds
# compile each source alone, so a source that misses an include of its own still fails there.
option(TOLMAR_UNITY "Compile the sources of each target a few to a translation unit" ${TOLMAR_SANITIZE})
# Sources (relative to the top folder) whose file-local names clash with a neighbour's: each is
# compiled alone.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/unity_alone.txt TOLMAR_UNITY_ALONE REGEX "^[^#]")
function(tolmar_unity name)
  if(NOT TOLMAR_UNITY)
    return()
  endif()
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  get_target_property(sources ${name} SOURCES)
  foreach(source ${sources})
    get_filename_component(path ${source} ABSOLUTE)
    file(RELATIVE_PATH path ${PROJECT_SOURCE_DIR} ${path})
    # Generated sources (the grammar and the scanner) share file-local names by design.
    get_source_file_property(generated ${source} GENERATED)
    if(generated OR path IN_LIST TOLMAR_UNITY_ALONE)
      set_source_files_properties(${source} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()

# tolmar_test(<name> SOURCES ... [DEPS ...] [SHARDS n] [COST seconds] [OWN_SHARD case ...])
# A GoogleTest executable, run whole by ctest (one process per shard, not per case: the
# sanitizers make process start-up expensive). Each shard writes a report to
# <build>/test-reports/, from which scripts/test-count prints the count of cases.
# OWN_SHARD names cases (Suite.Case) that each run as a test of their own (<name>.<Suite.Case>),
# left out of the shards: a case that runs for most of an executable's time would make its
# shard the last one running however the others are cut.
# COST is about how long one shard runs in the test build: a fresh build folder has no
# timings of an earlier run, and ctest starts the costliest tests first only if told, so that
# the last minutes of a run on few cores are not one long shard left running alone.
function(tolmar_test name)
  if(NOT TOLMAR_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "SHARDS;COST" "SOURCES;DEPS;OWN_SHARD" ${ARGN})
  if(NOT ARG_SHARDS)
    set(ARG_SHARDS 1)
  endif()
  if(NOT ARG_COST)
    set(ARG_COST 0)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} tolmar_test_paths GTest::gmock GTest::gtest_main)
  # Test code is compiled for build speed: optimising it costs more compile time than it
  # saves run time (the libraries under test keep their optimisation level).
  if(TOLMAR_SANITIZE)
    target_compile_options(${name} PRIVATE -O0)
  endif()
  tolmar_test_pch_target()
  if(TARGET tolmar_test_pch)
    target_precompile_headers(${name} REUSE_FROM tolmar_test_pch)
  endif()
  tolmar_unity(${name})
  set(others "")
  if(ARG_OWN_SHARD)
    list(JOIN ARG_OWN_SHARD ":" own)
    set(others "GTEST_FILTER=-${own};")
  endif()
  math(EXPR last "${ARG_SHARDS} - 1")
  foreach(shard RANGE ${last})
    set(test_name ${name})
    if(ARG_SHARDS GREATER 1)
      set(test_name ${name}.${shard})
    endif()
    tolmar_gtest_run(${name} ${test_name} ${ARG_COST}
      "${others}GTEST_TOTAL_SHARDS=${ARG_SHARDS};GTEST_SHARD_INDEX=${shard}")
  endforeach()
  foreach(case IN LISTS ARG_OWN_SHARD)
    tolmar_gtest_run(${name} ${name}.${case} ${ARG_COST} "GTEST_FILTER=${case}")
  endforeach()
endfunction()

# One ctest test running the GoogleTest executable <name> with the environment given, its
# report in <build>/test-reports/<test_name>.xml.
function(tolmar_gtest_run name test_name cost environment)
  add_test(NAME ${test_name} COMMAND ${name} --gtest_brief=1
           WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  set_tests_properties(${test_name} PROPERTIES
    TIMEOUT 900
    COST ${cost}
    LABELS gtest
    ENVIRONMENT "${environment};GTEST_OUTPUT=xml:${PROJECT_BINARY_DIR}/test-reports/${test_name}.xml")
endfunction()

# tolmar_test_library(<name> <source> FOR <test>)
# A tiny shared library that a test loads at run time, built into a folder of its own
# (<build>/<folder>/<name without tolmar_>) so that only the search paths the test names find it.
function(tolmar_test_library name source)
  cmake_parse_arguments(ARG "" "FOR" "" ${ARGN})
  if(NOT TOLMAR_BUILD_TESTS)
    return()
  endif()
  string(REPLACE "tolmar_" "" folder ${name})
  add_library(${name} SHARED ${source})
  set_target_properties(${name} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/${folder})
  add_dependencies(${ARG_FOR} ${name})
endfunction()

# tolmar_bench(<name> SOURCES ... [DEPS ...])
# A Google Benchmark executable; built with TOLMAR_BUILD_BENCH (measured in the release
# configuration, smoke-run in the test configuration).
function(tolmar_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark_main)
  # The test build only smoke-runs them: compile them for build speed, as the tests.
  if(TOLMAR_SANITIZE)
    target_compile_options(${name} PRIVATE -O0)
    if(TARGET tolmar_test_pch)
      target_precompile_headers(${name} REUSE_FROM tolmar_test_pch)
    endif()
    tolmar_unity(${name})
  endif()
  # In a test build each benchmark also runs once, briefly, so it keeps building and running.
  if(TOLMAR_BUILD_TESTS)
    add_test(NAME ${name}.smoke COMMAND ${PROJECT_SOURCE_DIR}/scripts/bench-smoke $<TARGET_FILE:${name}>)
    set_tests_properties(${name}.smoke PROPERTIES TIMEOUT 900 LABELS bench)
  endif()
endfunction()
