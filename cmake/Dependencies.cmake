# Every dependency comes from a Debian package (scripts/install-deps).

find_package(Boost 1.74 REQUIRED COMPONENTS program_options)
find_package(LibXml2 REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(FFI REQUIRED IMPORTED_TARGET libffi)

find_path(XXHASH_INCLUDE_DIR xxhash.h REQUIRED)
find_library(XXHASH_LIBRARY xxhash REQUIRED)
add_library(tolmar_xxhash INTERFACE)
target_include_directories(tolmar_xxhash SYSTEM INTERFACE ${XXHASH_INCLUDE_DIR})
target_link_libraries(tolmar_xxhash INTERFACE ${XXHASH_LIBRARY})

find_package(BISON 3.0 REQUIRED)
find_package(FLEX 2.6 REQUIRED)

find_library(LINEAR_LIBRARY linear REQUIRED)
find_path(LINEAR_INCLUDE_DIR linear.h PATH_SUFFIXES liblinear REQUIRED)

if(TOLMAR_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(TOLMAR_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
