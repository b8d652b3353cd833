# orv_engine_library(NAME SOURCES... [DEPS ...])
# An engine library: plain C++, no Qt. Including a Qt header fails the build
# because the Qt include folders are never on its path.
function(orv_engine_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} Threads::Threads)
  set_target_properties(${name} PROPERTIES AUTOMOC OFF)
endfunction()

# orv_ui_library(NAME SOURCES... [DEPS ...]): a Qt library of windows and widgets.
function(orv_ui_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} Qt6::Widgets Qt6::Gui Qt6::Core)
endfunction()

# orv_test(NAME LABEL label SOURCES... [DEPS ...] [ENV ...])
# One GoogleTest program registered with ctest under a label
# (unit, integration, peer, gui, fuzz).
function(orv_test name)
  cmake_parse_arguments(ARG "" "LABEL;TIMEOUT" "SOURCES;DEPS;ENV" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  if(NOT ARG_LABEL STREQUAL "gui")
    set_target_properties(${name} PROPERTIES AUTOMOC OFF)
  endif()
  target_compile_definitions(${name} PRIVATE
      ORV_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data")
  add_test(NAME ${name} COMMAND ${name})
  if(NOT ARG_LABEL)
    set(ARG_LABEL unit)
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES LABELS ${ARG_LABEL} TIMEOUT ${ARG_TIMEOUT})
  if(ARG_LABEL STREQUAL "gui")
    set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT QT_QPA_PLATFORM=offscreen)
  endif()
  if(ARG_ENV)
    set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT ${ARG_ENV})
  endif()
endfunction()

# orv_fuzz_target(NAME SOURCES... DEPS ... [SEEDS dir])
# A fuzz target defines LLVMFuzzerTestOneInput. With ORV_BUILD_FUZZ (clang) it
# links libFuzzer; otherwise it links a small deterministic driver that feeds
# the seed files and a fixed number of seeded random mutations of them, so
# ctest's "fuzz" label runs every target on every build.
function(orv_fuzz_target name)
  cmake_parse_arguments(ARG "" "SEEDS;RUNS" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  set_target_properties(${name} PROPERTIES AUTOMOC OFF)
  if(ORV_BUILD_FUZZ)
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  else()
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/fuzz/standalone_fuzz_driver.cpp)
  endif()
  if(NOT ARG_RUNS)
    set(ARG_RUNS 20000)
  endif()
  if(ORV_BUILD_FUZZ)
    # libFuzzer writes what it finds into its first folder: a scratch folder
    # in the build tree, so the seed folders in the sources stay as they are.
    set(corpus ${CMAKE_CURRENT_BINARY_DIR}/${name}_corpus)
    file(MAKE_DIRECTORY ${corpus})
    add_test(NAME ${name} COMMAND ${name} -runs=${ARG_RUNS} -rss_limit_mb=2048 ${corpus} ${ARG_SEEDS})
  elseif(ARG_SEEDS)
    add_test(NAME ${name} COMMAND ${name} --runs=${ARG_RUNS} ${ARG_SEEDS})
  else()
    add_test(NAME ${name} COMMAND ${name} --runs=${ARG_RUNS})
  endif()
  set_tests_properties(${name} PROPERTIES LABELS fuzz TIMEOUT 600)
endfunction()

# orv_add_subfolders(): adds every direct subfolder that has a CMakeLists.txt
# (tests/, bench/ and tools/ grow a folder per subsystem or program).
function(orv_add_subfolders)
  file(GLOB entries LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(entry ${entries})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${entry}/CMakeLists.txt)
      add_subdirectory(${entry})
    endif()
  endforeach()
endfunction()
