# Builds the consumer project against the toolkit and runs it, in one of two ways:
#   TK_MODE=install       installs the toolkit from the build tree TK_BUILD_DIR to a fresh prefix and finds
#                         it there with find_package;
#   TK_MODE=subdirectory  builds the toolkit's checkout TK_SOURCE_DIR inside the consumer with add_subdirectory.
# Run by CTest as: cmake -DTK_MODE=... -DTK_CONSUMER_SOURCE=... -DTK_WORK_DIR=... [-DTK_BUILD_DIR=...]
# [-DTK_SOURCE_DIR=...] [-DTK_QT=ON|OFF -DTK_GENERATOR=... -DTK_CXX_COMPILER=... -DTK_BUILD_TYPE=...
# -DTK_SANITIZERS=...] -P check.cmake
foreach(var TK_MODE TK_CONSUMER_SOURCE TK_WORK_DIR)
    if(NOT ${var})
        message(FATAL_ERROR "check.cmake needs -D${var}=...")
    endif()
endforeach()
if(NOT TK_BUILD_TYPE)
    set(TK_BUILD_TYPE Release)
endif()

# Runs a command quietly; on failure shows what it printed and stops.
function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT rc EQUAL 0)
        list(JOIN ARGN " " command)
        message(FATAL_ERROR "${command}\nfailed (${rc}):\n${out}")
    endif()
endfunction()

set(build ${TK_WORK_DIR}/build)
set(args -S ${TK_CONSUMER_SOURCE} -B ${build} -DCMAKE_BUILD_TYPE=${TK_BUILD_TYPE})
if(TK_MODE STREQUAL "install")
    if(NOT TK_BUILD_DIR)
        message(FATAL_ERROR "check.cmake needs -DTK_BUILD_DIR=... to install from")
    endif()
    # A fresh prefix every time, so that a header or target removed from the toolkit is missed at once.
    set(prefix ${TK_WORK_DIR}/prefix)
    file(REMOVE_RECURSE ${TK_WORK_DIR})
    run(${CMAKE_COMMAND} --install ${TK_BUILD_DIR} --prefix ${prefix} --config ${TK_BUILD_TYPE})
    list(APPEND args -DCMAKE_PREFIX_PATH=${prefix})
    # Every installed header in one source: a public header that includes one the package does not install
    # fails to compile.
    file(GLOB_RECURSE headers RELATIVE ${prefix}/include ${prefix}/include/*.h)
    list(SORT headers)
    # What a library keeps to itself, and the providers' engines, are not part of the package.
    include(${CMAKE_CURRENT_LIST_DIR}/check_headers.cmake)
    set(source "// Made by check.cmake: every header of the installed toolkit.\n")
    foreach(header ${headers})
        string(APPEND source "#include \"${header}\"\n")
    endforeach()
    file(WRITE ${TK_WORK_DIR}/all_headers.cpp "${source}")
    list(APPEND args -DTK_CONSUMER_HEADERS=${TK_WORK_DIR}/all_headers.cpp)
elseif(TK_MODE STREQUAL "subdirectory")
    if(NOT TK_SOURCE_DIR)
        message(FATAL_ERROR "check.cmake needs -DTK_SOURCE_DIR=... to add")
    endif()
    # The build folder is kept between runs: the toolkit's libraries are rebuilt only when they change.
    list(APPEND args -DTK_CONSUMER_SOURCE_TREE=${TK_SOURCE_DIR})
else()
    message(FATAL_ERROR "TK_MODE is install or subdirectory, not '${TK_MODE}'")
endif()
if(DEFINED TK_QT)
    list(APPEND args -DTK_CONSUMER_QT=${TK_QT})
endif()
if(TK_GENERATOR)
    list(APPEND args -G ${TK_GENERATOR})
endif()
if(TK_CXX_COMPILER)
    list(APPEND args -DCMAKE_CXX_COMPILER=${TK_CXX_COMPILER})
endif()
if(TK_SANITIZERS)
    # The consumer's own code is checked too. Its link needs no flag: libraries built with the sanitizers
    # bring their run-time's link option with them.
    list(APPEND args -DCMAKE_CXX_FLAGS=-fsanitize=${TK_SANITIZERS})
endif()
# Found installed, the package must find everything it looks for without a word: a console program's
# search that reports a dependency it did not find (Qt Gui's, say) tells its user of a fault that is not
# there. (Added as a subdirectory, the toolkit's own build looks for Qt Widgets as it needs them.)
execute_process(COMMAND ${CMAKE_COMMAND} ${args} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "configuring the consumer failed (${rc}):\n${out}")
endif()
string(REGEX MATCHALL "Could NOT find[^\n]*" missing "${out}")
if(missing AND TK_MODE STREQUAL "install")
    list(JOIN missing "\n  " missing)
    message(FATAL_ERROR "configuring the consumer reported what it did not find:\n  ${missing}")
endif()
# A few jobs only: the test runs beside the rest of the suite.
run(${CMAKE_COMMAND} --build ${build} --config ${TK_BUILD_TYPE} --parallel 4)

if(TK_MODE STREQUAL "install")
    # The package must be the one just installed, not one found elsewhere on the machine.
    file(STRINGS ${build}/CMakeCache.txt found REGEX "^tradingkit_DIR:")
    string(FIND "${found}" "${prefix}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "the consumer found the toolkit elsewhere than the installed prefix: ${found}")
    endif()
endif()

execute_process(COMMAND ${build}/consumer COMMAND_ERROR_IS_FATAL ANY)
if(EXISTS ${build}/consumer_qt)
    execute_process(COMMAND ${build}/consumer_qt COMMAND_ERROR_IS_FATAL ANY)
    # A user's first programs, each checking its own results (and saying "ok"): the README's replay,
    # recording into a folder of its own; bars and studies as CSV, checked against the file; the sample
    # recorded into the information base and counted back; a bracket's fills and profit.
    file(REMOVE_RECURSE ${TK_WORK_DIR}/recorded ${TK_WORK_DIR}/infobase)
    file(MAKE_DIRECTORY ${TK_WORK_DIR}/recorded ${TK_WORK_DIR}/infobase)
    foreach(program "firstreplay;${TK_WORK_DIR}/recorded" barscsv "recordcount;${TK_WORK_DIR}/infobase" bracket)
        execute_process(COMMAND ${build}/${program} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
        if(NOT rc EQUAL 0 OR NOT out MATCHES ": ok\n$")
            message(FATAL_ERROR "${program} failed (${rc}):\n${out}")
        endif()
        string(REGEX MATCH "[^\n]*\n$" last "${out}")
        message(STATUS "${program}: ${last}")
    endforeach()
endif()
