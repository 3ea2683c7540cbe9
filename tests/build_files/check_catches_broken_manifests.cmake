# The build-files check must fail, naming the fault, on each broken copy of vcpkg.json below.
#   cmake -DSOURCE_DIR=<repo> -DWORK_DIR=<scratch folder> -P check_catches_broken_manifests.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/vcpkg_manifest.cmake)
file(READ "${SOURCE_DIR}/vcpkg.json" _manifest)
file(MAKE_DIRECTORY "${WORK_DIR}")

# Index of a dependency by port name.
function(dependency_index port out)
    string(JSON _count LENGTH "${_manifest}" dependencies)
    math(EXPR _last "${_count} - 1")
    foreach(i RANGE ${_last})
        vcpkg_dependency_port("${_manifest}" ${i} _name)
        if(_name STREQUAL port)
            set(${out} ${i} PARENT_SCOPE)
            return()
        endif()
    endforeach()
    message(FATAL_ERROR "vcpkg.json has no ${port}")
endfunction()

# case name | expected message
set(_cases
    "without-libsodium|lacks port libsodium"
    "without-qtwebsockets|lacks port qtwebsockets"
    "without-boost-multiprecision|lacks port boost-multiprecision"
    "without-pkgconf|lacks port pkgconf"
    "qtbase-without-testlib|lacks qtbase feature testlib"
    "short-baseline|not a whole commit id"
    "no-baseline|no builtin-baseline")
set(_failed "")
foreach(case ${_cases})
    string(REPLACE "|" ";" case "${case}")
    list(GET case 0 _name)
    list(GET case 1 _expect)
    set(_broken "${_manifest}")
    if(_name MATCHES "^without-(.*)$")
        dependency_index(${CMAKE_MATCH_1} _i)
        string(JSON _broken REMOVE "${_broken}" dependencies ${_i})
    elseif(_name STREQUAL "qtbase-without-testlib")
        dependency_index(qtbase _i)
        string(JSON _broken SET "${_broken}" dependencies ${_i} features "[\"gui\",\"widgets\",\"network\"]")
    elseif(_name STREQUAL "short-baseline")
        string(JSON _broken SET "${_broken}" builtin-baseline "\"a3476c7\"")
    elseif(_name STREQUAL "no-baseline")
        string(JSON _broken REMOVE "${_broken}" builtin-baseline)
    endif()
    file(WRITE "${WORK_DIR}/${_name}.json" "${_broken}")
    execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${SOURCE_DIR}
                            -DMANIFEST=${WORK_DIR}/${_name}.json
                            -P ${CMAKE_CURRENT_LIST_DIR}/check_windows_build_files.cmake
                    RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
    if(_rc EQUAL 0 OR NOT "${_out}${_err}" MATCHES "${_expect}")
        list(APPEND _failed "${_name}: expected a failure saying \"${_expect}\", got rc ${_rc}: ${_err}")
    endif()
endforeach()
if(_failed)
    list(JOIN _failed "\n  " _text)
    message(FATAL_ERROR "the check missed:\n  ${_text}")
endif()
message(STATUS "each broken manifest was refused")
