# The Windows version resource and manifest, filled from the project's one version source
# (project(VERSION) and VELKA_BUILD_NUMBER in the top CMakeLists.txt).
# velka_windows_resource(<out_var>) sets <out_var> to the generated .rc file.
set(VELKA_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR})

function(velka_windows_resource out_var)
    set(dir ${CMAKE_BINARY_DIR}/packaging/windows)
    set(VELKA_VERSION_TEXT "${PROJECT_VERSION}+${VELKA_BUILD_NUMBER}")
    set(VELKA_VERSION_NUMBERS
        "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},${VELKA_BUILD_NUMBER}")
    set(VELKA_MANIFEST_FILE ${dir}/velka.exe.manifest)
    configure_file(${VELKA_PACKAGING_DIR}/windows/velka.exe.manifest
                   ${VELKA_MANIFEST_FILE} COPYONLY)
    configure_file(${VELKA_PACKAGING_DIR}/windows/velka.rc.in ${dir}/velka.rc @ONLY)
    set(${out_var} ${dir}/velka.rc PARENT_SCOPE)
endfunction()
