# Run after a test program is linked: lists its GoogleTest suites and writes a
# CTest file with one entry per suite ("Suite.*"), run as one process with
# --gtest_filter. A failing entry's output names the failing case.
#
# Variables: EXE (the program), OUT (the file to write), ENV (environment of
# every entry), TIMEOUT (seconds per entry), LABEL (the entries' label).
execute_process(COMMAND "${EXE}" --gtest_list_tests
                OUTPUT_VARIABLE listing RESULT_VARIABLE result ERROR_VARIABLE errors
                TIMEOUT 120)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${EXE} --gtest_list_tests failed (${result}):\n${errors}")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(content "")
foreach(line IN LISTS lines)
  # Suite lines start in column one and end with a dot (typed and
  # parameterised suites add "  # TypeParam = ...").
  if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    set(suite "${CMAKE_MATCH_1}")
    string(APPEND content
           "add_test([==[${suite}.*]==] \"${EXE}\" [==[--gtest_filter=${suite}.*]==])\n"
           "set_tests_properties([==[${suite}.*]==] PROPERTIES ENVIRONMENT [==[${ENV}]==] TIMEOUT ${TIMEOUT} LABELS [==[${LABEL}]==])\n")
  endif()
endforeach()
file(WRITE "${OUT}" "${content}")
