# Refuses a package that installs a header the toolkit keeps to itself: a library-internal header, or one
# of the socket engines behind the providers (only the providers are the package's; the engines change
# with the peers they speak to). Included by check.cmake with the list `headers` (relative to the include
# folder), or run alone over an include folder: cmake -DTK_INCLUDE_DIR=<prefix>/include -P check_headers.cmake
if(NOT DEFINED headers)
    if(NOT TK_INCLUDE_DIR)
        message(FATAL_ERROR "check_headers.cmake needs -DTK_INCLUDE_DIR=...")
    endif()
    file(GLOB_RECURSE headers RELATIVE ${TK_INCLUDE_DIR} ${TK_INCLUDE_DIR}/*.h)
    list(SORT headers)
    if(NOT headers)
        message(FATAL_ERROR "no header found under ${TK_INCLUDE_DIR}")
    endif()
endif()
set(internal ${headers})
list(FILTER internal INCLUDE REGEX "Internal\\.h$")
if(internal)
    message(FATAL_ERROR "the package installs library-internal headers: ${internal}")
endif()
set(engine ${headers})
list(FILTER engine INCLUDE REGEX
    "(^|/)providers/[^/]+/(TWSAPI|EngineRegistry|FieldCodec|TWSSocketMsg|TickerTable|QTAPI)[A-Za-z]*\\.h$")
if(engine)
    message(FATAL_ERROR "the package installs engine headers: ${engine}")
endif()
