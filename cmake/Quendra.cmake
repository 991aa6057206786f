# Build helpers shared by every folder.
#
# quendra_library(<name> DIR <folder> DEPS <targets...> [QT])
#   Builds every .cpp directly inside <folder> into one static library (an
#   interface library while the folder has no sources yet). Headers are
#   included from the project root: #include "model/DateTime.h".
function(quendra_library name)
  cmake_parse_arguments(ARG "QT" "DIR" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/${ARG_DIR}/*.cpp")
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
    if(ARG_QT)
      set_target_properties(${name} PROPERTIES AUTOMOC ON)
    endif()
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
  add_library(Quendra::${name} ALIAS ${name})
endfunction()

# quendra_test_code(<targets...>)
#   Marks targets made only of test code (programs, fixtures, test doubles).
#   The sanitizer build compiles them without optimisation: they are much of
#   the build, and the sanitizers still check the product code they call,
#   which keeps its -O1.
function(quendra_test_code)
  if(QUENDRA_SANITIZE OR QUENDRA_TSAN)
    foreach(target IN LISTS ARGN)
      get_target_property(type ${target} TYPE)
      if(NOT type STREQUAL "INTERFACE_LIBRARY")
        target_compile_options(${target} PRIVATE -O0)
      endif()
    endforeach()
  endif()
endfunction()

# quendra_tests()
#   The tests of one source folder, tests/<folder>/*.cpp, make one test program
#   test_<folder> (with '/' as '_'), linked with the library of <folder>, with
#   the folder's tests/<folder>/support/*.cpp (fixtures, test doubles) and with
#   tests/support/*.cpp. One program per folder keeps the links few. Each
#   GoogleTest suite is a CTest entry of its own, run in one process (a
#   sanitized process takes about half a second to start and end, so a
#   process per case doubled the run); the folders of
#   QUENDRA_TESTS_CASE_BY_CASE, whose cases share process-wide state (the
#   application object, its windows and threads), run a process per case.
#   A folder may add a CMakeLists.txt for programs of its own (fixture servers
#   and the like); it is included before the tests are made.
set(QUENDRA_TESTS_CASE_BY_CASE app app/main editing contacts)

# quendra_discover_suites(<test program>)
#   After each link, lists the program's suites into a CTest file that the
#   test run reads (cmake/DiscoverSuites.cmake).
function(quendra_discover_suites exe)
  set(out "${CMAKE_CURRENT_BINARY_DIR}/${exe}_suites.cmake")
  add_custom_command(TARGET ${exe} POST_BUILD
                     COMMAND "${CMAKE_COMMAND}" "-DEXE=$<TARGET_FILE:${exe}>" "-DOUT=${out}"
                             "-DENV=QT_QPA_PLATFORM=offscreen" -DTIMEOUT=600 "-DLABEL=${exe}"
                             -P "${PROJECT_SOURCE_DIR}/cmake/DiscoverSuites.cmake"
                     VERBATIM)
  # A program that failed to build shows as one failing entry.
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${exe}_include.cmake")
  file(WRITE "${include_file}"
       "if(EXISTS \"${out}\")\n  include(\"${out}\")\n"
       "else()\n  add_test(${exe}_NOT_BUILT ${exe}_NOT_BUILT)\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()

function(quendra_tests)
  set(root "${PROJECT_SOURCE_DIR}/tests")
  file(GLOB common_support CONFIGURE_DEPENDS "${root}/support/*.cpp")
  # The programs' main, kept out of the library so each program names it.
  list(FILTER common_support EXCLUDE REGEX "/TestMain\\.cpp$")
  add_library(test_main OBJECT "${root}/support/TestMain.cpp")
  target_link_libraries(test_main PRIVATE GTest::gtest platform_db)
  if(common_support)
    add_library(test_support STATIC ${common_support})
    target_include_directories(test_support PUBLIC "${PROJECT_SOURCE_DIR}")
    target_link_libraries(test_support PUBLIC GTest::gtest GTest::gmock model settings cache comm)
  else()
    add_library(test_support INTERFACE)
  endif()
  quendra_test_code(test_main test_support)

  file(GLOB_RECURSE all_tests CONFIGURE_DEPENDS "${root}/*.cpp")
  file(GLOB_RECURSE extra_lists CONFIGURE_DEPENDS "${root}/*/CMakeLists.txt")
  foreach(list IN LISTS extra_lists)
    get_filename_component(dir "${list}" DIRECTORY)
    add_subdirectory("${dir}")
  endforeach()

  set(folders "")
  foreach(src IN LISTS all_tests)
    file(RELATIVE_PATH rel "${root}" "${src}")
    get_filename_component(folder "${rel}" DIRECTORY)
    if(folder STREQUAL "" OR folder MATCHES "(^|/)support(/|$)" OR folder MATCHES "(^|/)fixtures(/|$)")
      continue()
    endif()
    string(REPLACE "/" "_" lib "${folder}")
    list(APPEND folders "${folder}")
    list(APPEND sources_${lib} "${src}")
  endforeach()
  list(REMOVE_DUPLICATES folders)

  include(GoogleTest)
  foreach(folder IN LISTS folders)
    string(REPLACE "/" "_" lib "${folder}")
    if(NOT TARGET ${lib})
      message(FATAL_ERROR "tests/${folder} has no library ${lib}")
    endif()
    set(support_target "test_support_${lib}")
    if(NOT TARGET ${support_target})
      file(GLOB folder_support CONFIGURE_DEPENDS "${root}/${folder}/support/*.cpp")
      if(folder_support)
        add_library(${support_target} STATIC ${folder_support})
        target_include_directories(${support_target} PUBLIC "${PROJECT_SOURCE_DIR}")
        target_link_libraries(${support_target} PUBLIC ${lib} test_support GTest::gtest GTest::gmock)
      else()
        add_library(${support_target} INTERFACE)
      endif()
    endif()
    set(exe "test_${lib}")
    add_executable(${exe} ${sources_${lib}})
    target_link_libraries(${exe} PRIVATE test_main ${lib} ${support_target} test_support GTest::gtest GTest::gmock)
    quendra_test_code(${exe} ${support_target})
    # CTest starts the program once per case: a position-dependent program
    # skips the millions of start-up relocations of a sanitized build.
    target_link_options(${exe} PRIVATE -no-pie)
    # Labelled with the program's name, so `ctest -L` picks a folder's tests.
    if(folder IN_LIST QUENDRA_TESTS_CASE_BY_CASE)
      gtest_discover_tests(${exe} DISCOVERY_TIMEOUT 120
                           PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 120 LABELS ${exe})
    else()
      quendra_discover_suites(${exe})
    endif()
  endforeach()
endfunction()
