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

# quendra_tests()
#   The tests of one source folder, tests/<folder>/*.cpp, make one test program
#   test_<folder> (with '/' as '_'), linked with the library of <folder>, with
#   the folder's tests/<folder>/support/*.cpp (fixtures, test doubles) and with
#   tests/support/*.cpp. One program per folder keeps the links few; every
#   GoogleTest case is still a CTest entry of its own, so failures are named
#   and cases run in parallel. A folder may add a CMakeLists.txt for programs
#   of its own (fixture servers and the like); it is included before the tests
#   are made.
function(quendra_tests)
  set(root "${PROJECT_SOURCE_DIR}/tests")
  file(GLOB common_support CONFIGURE_DEPENDS "${root}/support/*.cpp")
  if(common_support)
    add_library(test_support STATIC ${common_support})
    target_include_directories(test_support PUBLIC "${PROJECT_SOURCE_DIR}")
    target_link_libraries(test_support PUBLIC GTest::gtest GTest::gmock model settings cache comm)
  else()
    add_library(test_support INTERFACE)
  endif()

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
    target_link_libraries(${exe} PRIVATE ${lib} ${support_target} test_support GTest::gtest GTest::gmock GTest::gtest_main)
    # CTest starts the program once per case: a position-dependent program
    # skips the millions of start-up relocations of a sanitized build.
    target_link_options(${exe} PRIVATE -no-pie)
    gtest_discover_tests(${exe} DISCOVERY_TIMEOUT 120 PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 120)
  endforeach()
endfunction()
