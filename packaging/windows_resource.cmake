# The Windows version resource and manifest, filled from the project's one version source
# (project(VERSION) and VELKA_BUILD_NUMBER in the top CMakeLists.txt).
# velka_windows_resource(<out_var>) sets <out_var> to the generated .rc file.
set(VELKA_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR})

# The program's icon (resource 101): an .ico rendered from assets/images/app_icon.svg with
# rsvg-convert and icotool when the build is configured; without those tools, no icon.
function(velka_windows_icon dir out_var)
    set(svg ${PROJECT_SOURCE_DIR}/assets/images/app_icon.svg)
    set(ico ${dir}/velka.ico)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${svg})
    find_program(VELKA_RSVG_CONVERT rsvg-convert)
    find_program(VELKA_ICOTOOL icotool)
    if(NOT VELKA_RSVG_CONVERT OR NOT VELKA_ICOTOOL)
        message(WARNING "rsvg-convert or icotool (icoutils) not found: velka.exe has no icon")
        set(${out_var} "" PARENT_SCOPE)
        return()
    endif()
    if(NOT EXISTS ${ico} OR ${svg} IS_NEWER_THAN ${ico})
        set(pngs)
        foreach(size 16 20 24 32 40 48 64 256)
            execute_process(COMMAND ${VELKA_RSVG_CONVERT} -w ${size} -h ${size}
                                    -o ${dir}/icon_${size}.png ${svg}
                            RESULT_VARIABLE failed)
            if(failed)
                message(FATAL_ERROR "rsvg-convert could not render ${svg}")
            endif()
            # Windows keeps the large image as PNG inside the .ico.
            if(size EQUAL 256)
                list(APPEND pngs --raw=${dir}/icon_${size}.png)
            else()
                list(APPEND pngs ${dir}/icon_${size}.png)
            endif()
        endforeach()
        execute_process(COMMAND ${VELKA_ICOTOOL} -c -o ${ico} ${pngs} RESULT_VARIABLE failed)
        if(failed)
            message(FATAL_ERROR "icotool could not make ${ico}")
        endif()
    endif()
    set(${out_var} "101 ICON \"${ico}\"" PARENT_SCOPE)
endfunction()

function(velka_windows_resource out_var)
    set(dir ${CMAKE_BINARY_DIR}/packaging/windows)
    file(MAKE_DIRECTORY ${dir})
    velka_windows_icon(${dir} VELKA_ICON_RESOURCE)
    set(VELKA_VERSION_TEXT "${PROJECT_VERSION}+${VELKA_BUILD_NUMBER}")
    set(VELKA_VERSION_NUMBERS
        "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},${VELKA_BUILD_NUMBER}")
    set(VELKA_MANIFEST_FILE ${dir}/velka.exe.manifest)
    configure_file(${VELKA_PACKAGING_DIR}/windows/velka.exe.manifest
                   ${VELKA_MANIFEST_FILE} COPYONLY)
    configure_file(${VELKA_PACKAGING_DIR}/windows/velka.rc.in ${dir}/velka.rc @ONLY)
    set(${out_var} ${dir}/velka.rc PARENT_SCOPE)
endfunction()
