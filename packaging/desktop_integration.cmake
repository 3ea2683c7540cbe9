# The desktop's view of the program: the desktop entry, the icons (PNGs rendered from our SVG
# at build time) and the AppStream metainfo, installed under the prefix's share/ as the
# "desktop" component. The update archive carries only the "client" component.
set(VELKA_APP_ID kr.velka.pc)
set(_linux ${CMAKE_CURRENT_LIST_DIR}/linux)
set(_icon_svg ${PROJECT_SOURCE_DIR}/assets/images/app_icon.svg)
set(_out ${CMAKE_BINARY_DIR}/packaging)

find_program(VELKA_RSVG_CONVERT rsvg-convert)
if(VELKA_RSVG_CONVERT)
    set(_pngs)
    foreach(size 16 24 32 48 64 128 256)
        set(_dir ${_out}/icons/hicolor/${size}x${size}/apps)
        add_custom_command(OUTPUT ${_dir}/${VELKA_APP_ID}.png
            COMMAND ${CMAKE_COMMAND} -E make_directory ${_dir}
            COMMAND ${VELKA_RSVG_CONVERT} -w ${size} -h ${size} -o ${_dir}/${VELKA_APP_ID}.png
                    ${_icon_svg}
            DEPENDS ${_icon_svg}
            COMMENT "Rendering the ${size} px application icon"
            VERBATIM)
        list(APPEND _pngs ${_dir}/${VELKA_APP_ID}.png)
    endforeach()
    add_custom_target(velka_icons ALL DEPENDS ${_pngs})
    install(DIRECTORY ${_out}/icons/hicolor DESTINATION share/icons COMPONENT desktop)
else()
    message(WARNING "rsvg-convert (librsvg2-bin) not found: the PNG icons are not installed")
endif()
install(FILES ${_icon_svg} DESTINATION share/icons/hicolor/scalable/apps
        RENAME ${VELKA_APP_ID}.svg COMPONENT desktop)
install(FILES ${_linux}/${VELKA_APP_ID}.desktop DESTINATION share/applications COMPONENT desktop)

# Where the published screenshots (made by the UI tests) and the product's page live.
set(VELKA_HOMEPAGE_URL "https://velka.kr")
set(VELKA_SCREENSHOT_URL "${VELKA_HOMEPAGE_URL}/pc/screenshots")
configure_file(${_linux}/${VELKA_APP_ID}.metainfo.xml.in
               ${_out}/${VELKA_APP_ID}.metainfo.xml @ONLY)
install(FILES ${_out}/${VELKA_APP_ID}.metainfo.xml DESTINATION share/metainfo
        COMPONENT desktop)
