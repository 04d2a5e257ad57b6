# Helpers that keep the top-level list short: a library or test binary is
# made of every source in the folders it owns (not their subfolders) and of
# the single files it lists where it shares a folder.

# The sources of folders (their files matching the patterns, not their
# subfolders) and single files; paths from the root.
function(basalt_collect_sources out patterns dirs files)
  set(srcs)
  foreach(d ${dirs})
    foreach(p ${patterns})
      file(GLOB found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${d}/${p})
      list(APPEND srcs ${found})
    endforeach()
  endforeach()
  foreach(f ${files})
    list(APPEND srcs ${CMAKE_SOURCE_DIR}/${f})
  endforeach()
  set(${out} ${srcs} PARENT_SCOPE)
endfunction()

# basalt_library(name [DIRS d...] [FILES f...] [DEPS l...] [PRIVATE_DEPS l...])
# DIRS are folders the library owns whole: every source in them is its own.
# FILES lists single sources (paths from the repository root) of a folder
# that libraries share, so a new file there joins none of them unasked.
# DEPS are part of the library's interface (its headers include theirs);
# PRIVATE_DEPS only its sources need: the platform libraries take SDL2,
# FreeType and SQLite that way, so no other library even finds their headers.
#
# Sources include core headers as "basalt/src/..." and "platform/X.h", and
# headers of libraries outside core/ by their path from the repository root
# ("src/gamelib/GameLib.h"). A library's include path is its own root and
# those its dependencies hand on.
function(basalt_library name)
  cmake_parse_arguments(ARG "" "" "DIRS;DEPS;PRIVATE_DEPS;FILES" ${ARGN})
  basalt_collect_sources(srcs "*.cpp;*.c" "${ARG_DIRS}" "${ARG_FILES}")
  set(homes)
  foreach(d ${ARG_DIRS} ${ARG_FILES})
    if(d MATCHES "^core/")
      list(APPEND homes ${CMAKE_SOURCE_DIR}/core)
    else()
      list(APPEND homes ${CMAKE_SOURCE_DIR})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES homes)
  if(NOT srcs)
    set(stub ${CMAKE_BINARY_DIR}/stubs/${name}_empty.cpp)
    file(WRITE ${stub} "// ${name} has no sources yet\n")
    set(srcs ${stub})
  endif()
  add_library(${name} STATIC ${srcs})
  target_compile_options(${name} PRIVATE ${BASALT_WARNINGS})
  target_include_directories(${name} PUBLIC ${homes})
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  if(ARG_DEPS)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  endif()
  if(ARG_PRIVATE_DEPS)
    target_link_libraries(${name} PRIVATE ${ARG_PRIVATE_DEPS})
  endif()
  basalt_declare(${name} library "${ARG_DEPS}" "${ARG_PRIVATE_DEPS}" "${ARG_DIRS}")
endfunction()

# What each library, test program and fuzz target declares it stands on,
# recorded for the layering check (scripts/check-layers.sh): its public and
# private dependencies and the folders it owns whole. At the end of the
# configuration basalt_write_layers() writes them with every target's
# sources and what it really links to layers.txt in the build folder.
function(basalt_declare name kind public private dirs)
  set_property(GLOBAL APPEND PROPERTY BASALT_DECLARED ${name})
  set_target_properties(${name} PROPERTIES BASALT_KIND ${kind}
    BASALT_PUBLIC "${public}" BASALT_PRIVATE "${private}" BASALT_DIRS "${dirs}")
endfunction()

function(basalt_write_layers)
  get_property(targets GLOBAL PROPERTY BASALT_DECLARED)
  set(out "# Written by the configuration for scripts/check-layers.sh; paths from the source root.\n")
  foreach(t ${targets})
    string(APPEND out "target ${t}\n")
    foreach(p KIND PUBLIC PRIVATE DIRS)
      get_target_property(v ${t} BASALT_${p})
      string(TOLOWER ${p} key)
      list(JOIN v " " v)
      string(APPEND out "  ${key} ${v}\n")
    endforeach()
    get_target_property(links ${t} LINK_LIBRARIES)
    list(JOIN links " " links)
    string(APPEND out "  links ${links}\n")
    get_target_property(srcs ${t} SOURCES)
    list(FILTER srcs EXCLUDE REGEX "^\\$<")
    foreach(s ${srcs})
      get_filename_component(s ${s} ABSOLUTE BASE_DIR ${CMAKE_SOURCE_DIR})
      if(NOT s MATCHES "^${CMAKE_BINARY_DIR}/")
        file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${s})
        string(APPEND out "  source ${rel}\n")
      endif()
    endforeach()
  endforeach()
  file(WRITE ${CMAKE_BINARY_DIR}/layers.txt "${out}")
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL basalt_write_layers)

# basalt_left_out(what why): a part of the build that needs a package the
# machine lacks (the tests', the score server's, a benchmark's; see
# scripts/install-deps.sh) is left out, saying so. The configuration is then
# made again when the system's packages change, so that the build after
# installing them (`make test` after `make run`) takes the part in.
function(basalt_left_out what why)
  message(STATUS "${what} left out: ${why}")
  if(EXISTS /var/lib/dpkg/status)
    set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS /var/lib/dpkg/status)
  endif()
endfunction()

# The test programs labelled `threaded`, so that `make tsan-test` builds
# only what it runs.
add_custom_target(threaded_tests)

# Test programs and corpus replays link through lld where it is installed:
# a few times faster than the default linker on binaries of this size. The
# program keeps the default linker, which packs its relative relocations.
include(CheckLinkerFlag)
check_linker_flag(CXX "-fuse-ld=lld" BASALT_HAS_LLD)
function(basalt_fast_link name)
  if(BASALT_HAS_LLD)
    target_link_options(${name} PRIVATE -fuse-ld=lld)
  endif()
endfunction()

# GoogleTest and the standard headers most tests include are compiled once
# into one precompiled header that every test program reuses. It is made by
# a target of the test programs' own flags and definitions (those a program
# adds define nothing these headers read), so the compiler accepts it for
# each of them. Under ccache the header's compilations are cached too.
# Clang only: GCC 12 forgets that code inlined from a precompiled header
# comes from a system header and warns about the standard library's strings,
# and it would save a tenth of an optimised test's compile time at best.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(test_pch_default ON)
else()
  set(test_pch_default OFF)
endif()
option(BASALT_TEST_PCH "Precompile the headers the test programs share" ${test_pch_default})
function(basalt_test_pch name)
  if(NOT BASALT_TEST_PCH)
    return()
  endif()
  if(NOT TARGET basalt_test_pch)
    set(stub ${CMAKE_BINARY_DIR}/stubs/basalt_test_pch.cpp)
    file(WRITE ${stub} "// the precompiled header of the test programs\n")
    add_library(basalt_test_pch OBJECT ${stub})
    target_compile_options(basalt_test_pch PRIVATE ${BASALT_WARNINGS})
    target_link_libraries(basalt_test_pch PRIVATE GTest::gtest)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
      # Without the times of the files it reads (a new configuration writes
      # some of them again) the header is the same bytes each time it is
      # made, so the compilations that read it are served from the cache.
      target_compile_options(basalt_test_pch PRIVATE -Xclang -fno-pch-timestamp)
    endif()
    target_precompile_headers(basalt_test_pch PRIVATE
      <gtest/gtest.h> <algorithm> <cstdint> <cstring> <filesystem> <fstream>
      <functional> <map> <memory> <string> <vector>)
  endif()
  target_precompile_headers(${name} REUSE_FROM basalt_test_pch)
  if(DEFINED BASALT_CCACHE_ENV)
    # ccache caches a compilation that reads a precompiled header only when
    # told that the header's macros and time stamps may be taken on trust,
    # and that the header, made just before, is not being written still.
    set_target_properties(${name} basalt_test_pch PROPERTIES CXX_COMPILER_LAUNCHER
      "env;${BASALT_CCACHE_ENV};CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime;${BASALT_CCACHE_PROGRAM}")
  endif()
endfunction()

# Every test program names a runtime exception that escapes a test (its
# class, code, raise site and message) instead of "Unknown C++ exception":
# tests/support/EscapingExceptions.cpp, compiled once, whose static
# initializer does it whatever main the program has.
function(basalt_escaping_exceptions name)
  if(NOT TARGET basalt_escaping_exceptions)
    add_library(basalt_escaping_exceptions OBJECT ${CMAKE_SOURCE_DIR}/tests/support/EscapingExceptions.cpp)
    target_compile_options(basalt_escaping_exceptions PRIVATE ${BASALT_WARNINGS})
    target_link_libraries(basalt_escaping_exceptions PUBLIC basalt_runtime GTest::gtest)
    basalt_declare(basalt_escaping_exceptions tests "" "basalt_runtime;GTest::gtest" "")
  endif()
  target_link_libraries(${name} PRIVATE basalt_escaping_exceptions)
endfunction()

option(BASALT_UNITY_TESTS "Compile the test sources of a program together, a few at a time" OFF)
set(BASALT_UNITY_TESTS_BATCH 0 CACHE STRING "Test sources compiled together, at most (0: all of a program)")

# basalt_tests(name DIRS d... DEPS l... [LABELS label] [FILES f...] [ALONE]):
# every tests/<d>/*_test.cpp; FILES names single tests by their path below
# tests/. LABELS gives each test a ctest label. Label `threaded`
# marks binaries whose code runs threads of its own; `make tsan-test` runs
# exactly those under ThreadSanitizer (ctest -L threaded). ALONE: the tests
# of a library below the runtime stand on their DEPS and GoogleTest alone,
# without the helpers and the report of escaping runtime exceptions, which
# such a library cannot raise; a build of those tests alone then compiles
# nothing else (make portable-raster-test).
function(basalt_tests name)
  cmake_parse_arguments(ARG "ALONE" "" "DIRS;DEPS;LABELS;FILES" ${ARGN})
  set(dirs)
  foreach(d ${ARG_DIRS})
    list(APPEND dirs tests/${d})
  endforeach()
  set(files)
  foreach(f ${ARG_FILES})
    list(APPEND files tests/${f})
  endforeach()
  basalt_collect_sources(srcs "*_test.cpp" "${dirs}" "${files}")
  if(NOT srcs OR NOT TARGET GTest::gtest)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_compile_options(${name} PRIVATE ${BASALT_WARNINGS})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  if(ARG_ALONE)
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest_main)
    basalt_declare(${name} tests "" "${ARG_DEPS};GTest::gtest_main" "")
  else()
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} basalt_test_support GTest::gtest_main)
    basalt_escaping_exceptions(${name})
    basalt_declare(${name} tests "" "${ARG_DEPS};basalt_test_support;GTest::gtest_main" "")
  endif()
  basalt_test_pch(${name})
  basalt_fast_link(${name})
  if(BASALT_UNITY_TESTS)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${BASALT_UNITY_TESTS_BATCH})
  endif()
  # A few processes per binary rather than one per test case, whose start-up
  # would cost most of the run; each shard runs its cases in a random order
  # (the seed is printed at the top of its output).
  set(shards 4)
  math(EXPR last "${shards} - 1")
  foreach(i RANGE ${last})
    add_test(NAME ${name}.shard${i} COMMAND ${name} --gtest_shuffle
      WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
    set_tests_properties(${name}.shard${i} PROPERTIES ENVIRONMENT
      "SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy;GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${i}")
    if(ARG_LABELS)
      set_tests_properties(${name}.shard${i} PROPERTIES LABELS "${ARG_LABELS}")
    endif()
  endforeach()
  if("threaded" IN_LIST ARG_LABELS)
    add_dependencies(threaded_tests ${name})
  endif()
endfunction()

# basalt_fuzz_target(source): tests/fuzz/<name>_fuzz.cpp defines
# LLVMFuzzerTestOneInput and its first line names the libraries it needs as
#   // fuzz-libs: lib1 lib2
# Its seed corpus is tests/fuzz/corpus/<name>/.
function(basalt_fuzz_target src)
  get_filename_component(base ${src} NAME_WE)
  string(REGEX REPLACE "_fuzz$" "" name ${base})
  file(STRINGS ${src} libline REGEX "^// fuzz-libs:" LIMIT_COUNT 1)
  string(REGEX REPLACE "^// fuzz-libs:[ ]*" "" libs "${libline}")
  separate_arguments(libs)
  set(corpus ${CMAKE_SOURCE_DIR}/tests/fuzz/corpus/${name})
  # A library the build left out (basalt_left_out) takes its targets along.
  foreach(lib ${libs})
    if(NOT TARGET ${lib})
      return()
    endif()
  endforeach()

  # The replay's main is the same for every target: compiled once.
  if(NOT TARGET basalt_fuzz_replay_main)
    add_library(basalt_fuzz_replay_main OBJECT ${CMAKE_SOURCE_DIR}/tests/fuzz/replay_main.cpp)
    target_compile_options(basalt_fuzz_replay_main PRIVATE ${BASALT_WARNINGS})
    basalt_declare(basalt_fuzz_replay_main fuzz "" "" "")
  endif()
  add_executable(${name}_replay ${src} $<TARGET_OBJECTS:basalt_fuzz_replay_main>)
  target_compile_options(${name}_replay PRIVATE ${BASALT_WARNINGS})
  target_link_libraries(${name}_replay PRIVATE ${libs})
  basalt_fast_link(${name}_replay)
  basalt_declare(${name}_replay fuzz "" "${libs}" "")
  add_test(NAME fuzz_replay.${name} COMMAND ${name}_replay ${corpus})

  if(BASALT_FUZZ)
    add_executable(${name}_fuzzer ${src})
    target_compile_options(${name}_fuzzer PRIVATE -fsanitize=fuzzer ${BASALT_WARNINGS})
    target_compile_definitions(${name}_fuzzer PRIVATE BASALT_FUZZING=1)
    target_link_options(${name}_fuzzer PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${name}_fuzzer PRIVATE ${libs})
    add_dependencies(fuzzers ${name}_fuzzer)
  endif()
endfunction()
