# Run by CPack on the DEB's staging folder before it is packed: the desktop files go where
# the desktop looks for them (/usr/share), `velka` goes on PATH, and the package gets its
# copyright, changelog, manual page and lintian overrides.
set(_root "${CPACK_TEMPORARY_DIRECTORY}")
set(_linux "${CPACK_VELKA_PACKAGING_DIR}/linux")
if(NOT IS_DIRECTORY "${_root}/opt/velka")
    message(FATAL_ERROR "no /opt/velka in the staging folder ${_root}")
endif()
file(MAKE_DIRECTORY "${_root}/usr/bin")
file(RENAME "${_root}/opt/velka/share" "${_root}/usr/share")
file(CREATE_LINK /opt/velka/velka "${_root}/usr/bin/velka" SYMBOLIC)

set(_doc "${_root}/usr/share/doc/velka")
file(MAKE_DIRECTORY "${_doc}" "${_root}/usr/share/lintian/overrides")
file(COPY_FILE "${_linux}/copyright" "${_doc}/copyright")
file(COPY_FILE "${_linux}/lintian-overrides" "${_root}/usr/share/lintian/overrides/velka")
# The release day, in the changelog's RFC 5322 form, at noon UTC.
string(REGEX MATCH "^([0-9]+)-([0-9]+)-([0-9]+)$" _day "${CPACK_VELKA_RELEASE_DATE}")
set(_months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
math(EXPR _month "${CMAKE_MATCH_2} - 1")
list(GET _months ${_month} _month_name)
set(VELKA_CHANGELOG_DATE "${CMAKE_MATCH_3} ${_month_name} ${CMAKE_MATCH_1} 12:00:00 +0000")
configure_file("${_linux}/changelog.in" "${_doc}/changelog" @ONLY)
set(_man "${_root}/usr/share/man/man1")
file(MAKE_DIRECTORY "${_man}")
file(COPY_FILE "${_linux}/velka.1" "${_man}/velka.1")
# gzip -n: no name or time stamp inside, so the package is the same on every run.
execute_process(COMMAND gzip -9nf "${_doc}/changelog" "${_man}/velka.1" RESULT_VARIABLE _gzip)
if(NOT _gzip EQUAL 0)
    message(FATAL_ERROR "gzip of the changelog or the manual page failed")
endif()
