# Every dependency comes from a Debian package (scripts/install-deps).

# Option parsing, external calls and the logistic regression are linked from their static
# archives: the server uses little of each, while each shared library cost about 100 KiB of
# resident memory at every start (its relocations, symbol table and the pages around them),
# more than the code the server takes from it.
set(Boost_USE_STATIC_LIBS ON)
find_package(Boost 1.74 REQUIRED COMPONENTS program_options)
find_package(LibXml2 REQUIRED)
# tolmar_xml: the XML parser. An executable whose TOLMAR_STATIC_XML property is set links it from
# the static archives of it and of the libraries it calls (Unicode conversion, compression); the
# others link the shared library. The loader then maps and relocates none of them at start-up.
# Sanitized and fuzzing builds keep the shared libraries, which their runtimes expect.
set(static_runtime_default ON)
if(TOLMAR_SANITIZE OR TOLMAR_FUZZ)
  set(static_runtime_default OFF)
endif()
option(TOLMAR_STATIC_RUNTIME "Link the server with static libstdc++, libgcc and libxml2"
       ${static_runtime_default})
add_library(tolmar_xml INTERFACE)
target_include_directories(tolmar_xml SYSTEM INTERFACE ${LIBXML2_INCLUDE_DIRS})
target_compile_definitions(tolmar_xml INTERFACE ${LIBXML2_DEFINITIONS})
if(TOLMAR_STATIC_RUNTIME)
  set(xml_archives "")
  foreach(lib xml2 icui18n icuuc icudata z lzma)
    find_library(TOLMAR_${lib}_ARCHIVE NAMES lib${lib}.a REQUIRED)
    list(APPEND xml_archives ${TOLMAR_${lib}_ARCHIVE})
  endforeach()
  list(APPEND xml_archives m dl pthread)
  target_link_libraries(tolmar_xml INTERFACE
    "$<IF:$<BOOL:$<TARGET_PROPERTY:TOLMAR_STATIC_XML>>,${xml_archives},LibXml2::LibXml2>")
else()
  target_link_libraries(tolmar_xml INTERFACE LibXml2::LibXml2)
endif()
find_package(PkgConfig REQUIRED)
pkg_check_modules(FFI_FLAGS REQUIRED libffi)
find_library(FFI_ARCHIVE NAMES libffi.a ffi REQUIRED)
add_library(tolmar_ffi INTERFACE)
target_include_directories(tolmar_ffi SYSTEM INTERFACE ${FFI_FLAGS_INCLUDE_DIRS})
target_link_libraries(tolmar_ffi INTERFACE ${FFI_ARCHIVE})

# xxHash is compiled into its callers from its header (XXH_INLINE_ALL), so the server maps no
# shared library for it.
find_path(XXHASH_INCLUDE_DIR xxhash.h REQUIRED)
add_library(tolmar_xxhash INTERFACE)
target_include_directories(tolmar_xxhash SYSTEM INTERFACE ${XXHASH_INCLUDE_DIR})
target_compile_definitions(tolmar_xxhash INTERFACE XXH_INLINE_ALL)

find_package(BISON 3.0 REQUIRED)
find_package(FLEX 2.6 REQUIRED)

find_library(LINEAR_ARCHIVE NAMES liblinear.a linear REQUIRED)
set(LINEAR_LIBRARY ${LINEAR_ARCHIVE})
if(LINEAR_ARCHIVE MATCHES "\\.a$")
  # The shared library brings its BLAS along; the archive needs it named.
  find_library(BLAS_ARCHIVE NAMES libblas.a blas REQUIRED)
  list(APPEND LINEAR_LIBRARY ${BLAS_ARCHIVE})
endif()
find_path(LINEAR_INCLUDE_DIR linear.h PATH_SUFFIXES liblinear REQUIRED)

if(TOLMAR_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(TOLMAR_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
