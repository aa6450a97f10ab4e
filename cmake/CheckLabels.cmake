# Run by the test checks.everyTestLabelled: lists the tests of the build folder that carry none of the
# labels and fails when there is any.
execute_process(COMMAND ${CMAKE_CTEST_COMMAND} --test-dir ${TK_BUILD_DIR} -N -LE "${TK_LABELS}"
    OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "ctest could not list the tests:\n${out}")
endif()
string(REGEX MATCH "Total Tests: ([0-9]+)" total "${out}")
if(NOT total)
    message(FATAL_ERROR "no total in ctest's list:\n${out}")
endif()
if(NOT CMAKE_MATCH_1 EQUAL 0)
    message(FATAL_ERROR "tests without a label:\n${out}")
endif()
