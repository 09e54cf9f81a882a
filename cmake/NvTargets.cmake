# Helpers that keep every library and test target shaped alike.
#
# nv_library(<name> DIR <folder> [DEPS <targets...>])
#   A static library made of every .cpp/.h in <folder> (not recursive).
# nv_tests(<name> DIR <folder> LABEL <label> [DEPS <targets...>])
#   One GoogleTest executable made of every .cpp in <folder>, registered with
#   CTest through gtest_discover_tests and labelled with the subsystem.

# Precompiled headers: the Qt Core and standard headers nearly every library
# source includes (about 100,000 of the 100,000-145,000 lines a source
# compiles come from them). One header is made for all the libraries, by a
# target of its own, and every library reuses it: a library source compiles in
# about 3 s less CPU time with it, but making it costs about 20 s and loading
# it about 7 s even in an empty source, so one header per target (most compile
# one to six sources) cost more than it saved. The tests compile without one:
# their sources are dominated by code generation for the GoogleTest macros and
# were slower with a header than without. -Winvalid-pch (added by CMake) with
# -Werror stops a build whose options no longer match the header instead of
# letting it parse the headers again unseen. NV_PCH=OFF compiles without it.
set(NV_PCH_HEADERS
  <QByteArray> <QDateTime> <QDir> <QFile> <QFileInfo> <QHash> <QList> <QMap> <QObject> <QString>
  <QStringList> <QVariant>
  <algorithm> <array> <cstdint> <functional> <map> <memory> <optional> <stdexcept> <string> <utility>
  <vector>)

function(nv_pch target)
  if(NOT NV_PCH)
    return()
  endif()
  if(NOT TARGET nv_pch_libs)
    add_library(nv_pch_libs OBJECT ${PROJECT_SOURCE_DIR}/cmake/nv_pch.cpp)
    set_target_properties(nv_pch_libs PROPERTIES AUTOMOC OFF)
    target_link_libraries(nv_pch_libs PRIVATE Qt6::Core)
    nv_warnings(nv_pch_libs)
    target_precompile_headers(nv_pch_libs PRIVATE ${NV_PCH_HEADERS})
    if(CCACHE_PROGRAM)
      target_compile_options(nv_pch_libs PRIVATE -fpch-preprocess)
    endif()
  endif()
  target_precompile_headers(${target} REUSE_FROM nv_pch_libs)
  if(CCACHE_PROGRAM)
    target_compile_options(${target} PRIVATE -fpch-preprocess)
  endif()
endfunction()

# The test sources are compiled with line tables only (-g1) in RelWithDebInfo:
# a failing test's backtrace still names every function and line, and the
# GoogleTest macros and fixtures, which make most of their debug information,
# compile in about a quarter less CPU time. The libraries keep full debug
# information (-g1 saved them nothing measurable), and the debug level does not
# change the generated code. NV_TEST_DEBUG_INFO=-g gives the tests full
# information for a debugger.
set(NV_TEST_DEBUG_INFO -g1 CACHE STRING "Debug information of the test sources in RelWithDebInfo")

function(nv_test_debug_info target)
  target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo>:${NV_TEST_DEBUG_INFO}>)
endfunction()

function(nv_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(NV_WARNINGS_AS_ERRORS)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# A dependency named without "::" is one of ours; it is left out while its
# folder holds no code yet, so folders can grow one at a time.
# Drops the project libraries that were declared but have no sources (so no
# target); any other name that is not a target is a misspelling and stops the
# configure instead of vanishing from the link line.
function(nv_filter_deps out)
  get_property(_empty GLOBAL PROPERTY NV_EMPTY_LIBRARIES)
  set(_deps)
  foreach(d ${ARGN})
    if(d MATCHES "::" OR TARGET ${d})
      list(APPEND _deps ${d})
    elseif(NOT d IN_LIST _empty)
      message(FATAL_ERROR "unknown dependency '${d}' (not a target, not a declared library)")
    endif()
  endforeach()
  set(${out} ${_deps} PARENT_SCOPE)
endfunction()

function(nv_library name)
  cmake_parse_arguments(A "" "DIR" "DEPS" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS ${A_DIR}/*.cpp ${A_DIR}/*.h)
  if(NOT _src MATCHES "\\.cpp")
    set_property(GLOBAL APPEND PROPERTY NV_EMPTY_LIBRARIES ${name})
    return()
  endif()
  nv_filter_deps(A_DEPS ${A_DEPS})
  add_library(${name} STATIC ${_src})
  # Project headers are included by their path from src/ ("ui/SDI.h"), so an
  # include line shows the layer it reaches into. A library outside src/
  # (the sample office) is also found by its own folder.
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  string(FIND "${A_DIR}" "${PROJECT_SOURCE_DIR}/src" _in_src)
  if(NOT _in_src EQUAL 0)
    target_include_directories(${name} PUBLIC ${A_DIR})
  endif()
  target_link_libraries(${name} PUBLIC ${A_DEPS})
  nv_warnings(${name})
  nv_pch(${name})
endfunction()

function(nv_tests name)
  cmake_parse_arguments(A "" "DIR;LABEL;COST" "DEPS" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS ${A_DIR}/*.cpp ${A_DIR}/*.h)
  if(NOT _src MATCHES "\\.cpp")
    return()
  endif()
  nv_filter_deps(A_DEPS ${A_DEPS})
  add_executable(${name} ${_src})
  target_link_libraries(${name} PRIVATE ${A_DEPS} GTest::gtest GTest::gmock nv_testmain)
  nv_warnings(${name})
  nv_test_debug_info(${name})
  # COST: the seconds a test of this program usually takes. CTest starts the
  # costly tests first; without it a fresh build tree (no timings of an
  # earlier run) starts them in the order they were declared, and a two-minute
  # test started last lengthens the whole run by its own length.
  if(NOT A_COST)
    set(A_COST 0)
  endif()
  gtest_discover_tests(${name}
    PROPERTIES LABELS ${A_LABEL}
               ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
               COST ${A_COST}
    DISCOVERY_TIMEOUT 60)
endfunction()
