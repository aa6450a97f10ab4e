# The checks of the toolkit: test executables registered with CTest under a label, and fuzz targets.
#
# Labels say what a test needs, so that a person runs one kind with `ctest -L <label>`:
#   unit    nothing outside the test process
#   db      a database server (the test command's PostgreSQL server, TK_TEST_POSTGRES)
#   qt      the Qt libraries, on the offscreen platform
#   window  a real window on a virtual X display (xvfb-run)
# Fuzz targets carry the label fuzz besides unit.
set(TK_TEST_LABELS unit db qt window)

function(tk_check_label label)
    if(NOT label IN_LIST TK_TEST_LABELS)
        message(FATAL_ERROR "unknown test label '${label}' (one of: ${TK_TEST_LABELS})")
    endif()
endfunction()

# Makes a library's test executable and registers its tests with CTest under LABEL (unit when left out).
# SOURCES may be left out for an executable whose sub-folders add their sources with target_sources.
function(tk_add_tests name)
    if(NOT TK_BUILD_TESTS)
        return()
    endif()
    cmake_parse_arguments(T "" "LABEL" "SOURCES;LIBS" ${ARGN})
    if(NOT T_LABEL)
        set(T_LABEL unit)
    endif()
    tk_check_label(${T_LABEL})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE ${T_LIBS} testsupport GTest::gtest GTest::gmock GTest::gtest_main)
    tk_target_options(${name})
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" LABELS ${T_LABEL})
endfunction()

# Gives tests registered with add_test their label.
function(tk_label_tests label)
    tk_check_label(${label})
    set_tests_properties(${ARGN} PROPERTIES LABELS ${label})
endfunction()

# A fuzz target on an entry point `extern "C" int LLVMFuzzerTestOneInput(const uint8_t*, size_t)`:
#   tk_add_fuzz(<name> SOURCES <harness>... LIBS <libraries>... RUNS <count> [SEEDS <folder>])
# The seeds are files kept in the tree, fuzz/seeds/<name>/ beside the calling CMakeLists.txt unless SEEDS
# says otherwise. With TK_FUZZ (clang) the target <name>_fuzz is a libFuzzer program, and the libraries
# under test carry the fuzzer's coverage too (tk_target_options). Without it, <name>_mutations runs the
# entry over the seeds and RUNS seeded random mutations of them. Either way CTest runs RUNS cases as the
# test fuzz.<name>, the same every time.
function(tk_add_fuzz name)
    cmake_parse_arguments(F "" "RUNS;SEEDS" "SOURCES;LIBS" ${ARGN})
    if(NOT F_SOURCES OR NOT F_RUNS)
        message(FATAL_ERROR "tk_add_fuzz(${name}): SOURCES and RUNS are needed")
    endif()
    if(NOT F_SEEDS)
        set(F_SEEDS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/seeds/${name})
    endif()
    file(GLOB seeds ${F_SEEDS}/*)
    if(NOT seeds)
        message(FATAL_ERROR "tk_add_fuzz(${name}): no seeds in ${F_SEEDS}")
    endif()
    if(TK_FUZZ)
        set(target ${name}_fuzz)
        add_executable(${target} ${F_SOURCES})
        target_link_libraries(${target} PRIVATE ${F_LIBS})
        tk_target_options(${target})
        target_link_options(${target} PRIVATE -fsanitize=fuzzer)
        if(TK_BUILD_TESTS)
            # A fixed seed and the runs asked for; the inputs libFuzzer finds go to a corpus made anew in
            # the build folder for each run, never into the tree.
            set(corpus ${CMAKE_CURRENT_BINARY_DIR}/${name}-corpus)
            add_test(NAME fuzz.${name}
                COMMAND sh -c "rm -rf \"$1\" && mkdir \"$1\" && exec \"$0\" -seed=1 -runs=$2 \"$1\" \"$3\""
                        $<TARGET_FILE:${target}> ${corpus} ${F_RUNS} ${F_SEEDS})
        endif()
        # What `./setup.sh fuzz` runs: the program and its seeds, one line for each target.
        set_property(GLOBAL APPEND PROPERTY TK_FUZZ_TARGETS "${name} $<TARGET_FILE:${target}> ${F_SEEDS}")
        if(NOT TARGET fuzz)
            add_custom_target(fuzz)
        endif()
        add_dependencies(fuzz ${target})
    elseif(TK_BUILD_TESTS)
        set(target ${name}_mutations)
        add_executable(${target} ${F_SOURCES})
        target_link_libraries(${target} PRIVATE ${F_LIBS} tkmutationdriver)
        tk_target_options(${target})
        add_test(NAME fuzz.${name} COMMAND ${target} ${F_RUNS} ${F_SEEDS})
    endif()
    if(TK_BUILD_TESTS)
        set_tests_properties(fuzz.${name} PROPERTIES LABELS "unit;fuzz")
    endif()
endfunction()

# The list of fuzz targets for `./setup.sh fuzz`, in the build folder.
function(tk_write_fuzz_targets)
    get_property(targets GLOBAL PROPERTY TK_FUZZ_TARGETS)
    list(JOIN targets "\n" text)
    file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/fuzz-targets.txt CONTENT "${text}\n")
endfunction()

# Every test carries one of the labels: a test that ctest finds without one fails this check (it runs ctest
# over the build folder's list, so the tests that gtest_discover_tests finds are checked too).
function(tk_add_label_check)
    list(JOIN TK_TEST_LABELS "|" any)
    add_test(NAME checks.everyTestLabelled
        COMMAND ${CMAKE_COMMAND} -DTK_BUILD_DIR=${PROJECT_BINARY_DIR} "-DTK_LABELS=^(${any})$"
                -P ${PROJECT_SOURCE_DIR}/cmake/CheckLabels.cmake)
    set_tests_properties(checks.everyTestLabelled PROPERTIES LABELS unit)
endfunction()
