include(${CMAKE_CURRENT_LIST_DIR}/Layers.cmake)

function(arrowfall_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()

# arrowfall_library(NAME SOURCES... [DEPS ...]): one static library per layer, warnings on. It
# compiles against, and exports, the include root of the layer of its folder (Layers.cmake).
function(arrowfall_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  arrowfall_layer_includes(${name} PUBLIC)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  arrowfall_warnings(${name})
endfunction()

# arrowfall_keep_libraries_loaded(TARGET): in the AddressSanitizer build, the program never
# unloads a library (tests/sanitizers/KeepLibrariesLoaded.c); elsewhere nothing.
function(arrowfall_keep_libraries_loaded target)
  if(ARROWFALL_KEEP_LOADED)
    target_sources(${target} PRIVATE ${ARROWFALL_KEEP_LOADED})
    # Exported, so the libraries loaded at run time find it before the C library's.
    target_link_options(${target} PRIVATE -Wl,--export-dynamic-symbol=dlclose)
  endif()
endfunction()

# arrowfall_test(NAME SOURCES... [DEPS ...]): one GoogleTest binary per layer, registered with CTest.
function(arrowfall_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  # A test may reach into any layer, and into tests/ for its support files.
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  arrowfall_warnings(${name})
  arrowfall_keep_libraries_loaded(${name})
  include(GoogleTest)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600)
endfunction()

# arrowfall_bench(NAME SOURCES... [DEPS ...]): a Google Benchmark program; never part of CTest.
function(arrowfall_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
  arrowfall_warnings(${name})
endfunction()
