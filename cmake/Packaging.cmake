# Installation and the Debian package: the program, the simulated device as vexal-devsim, the
# desktop entry, the AppStream metainfo, the .vxl file type, the icons of the hicolor theme and
# the manual pages. Included from the top-level CMakeLists.txt after every target exists.
#
#   cmake --install build --prefix ~/.local     install for one user
#   cd build && cpack -G DEB                        the .deb, vexal_VERSION_ARCH.deb
include(GNUInstallDirs)

set(VEXAL_APP_ID example.belmoris_quadrel.vexal)
set(VEXAL_RESOURCES ${PROJECT_SOURCE_DIR}/resources)
set(VEXAL_ICON_SIZES 16 32 48 64 128 256)

if(TARGET vexal)
    install(TARGETS vexal RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
if(TARGET devsim)
    # The build keeps the short name the tests and run.sh use; installed it carries the
    # program's prefix, as /usr/bin is shared with everything else.
    install(PROGRAMS $<TARGET_FILE:devsim> DESTINATION ${CMAKE_INSTALL_BINDIR}
            RENAME vexal-devsim)
    # A renamed file is not a target, so a stripping install (cpack, cmake --install --strip)
    # strips it here, as it strips the targets.
    install(CODE "if(CMAKE_INSTALL_DO_STRIP)
        execute_process(COMMAND \"${CMAKE_STRIP}\"
            \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/vexal-devsim\")
    endif()")
endif()

install(FILES ${VEXAL_RESOURCES}/${VEXAL_APP_ID}.desktop
              ${VEXAL_RESOURCES}/${VEXAL_APP_ID}.monitor.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${VEXAL_RESOURCES}/${VEXAL_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${VEXAL_RESOURCES}/vexal-mime.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages RENAME vexal.xml)

set(VEXAL_ICON_DIR ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
foreach(size ${VEXAL_ICON_SIZES})
    install(FILES ${VEXAL_RESOURCES}/icons/vexal-${size}.png
            DESTINATION ${VEXAL_ICON_DIR}/${size}x${size}/apps RENAME vexal.png)
    install(FILES ${VEXAL_RESOURCES}/icons/vexal-document-${size}.png
            DESTINATION ${VEXAL_ICON_DIR}/${size}x${size}/mimetypes
            RENAME application-x-vexal-config.png)
endforeach()
install(FILES ${VEXAL_RESOURCES}/icons/vexal.svg DESTINATION ${VEXAL_ICON_DIR}/scalable/apps)
install(FILES ${VEXAL_RESOURCES}/icons/vexal-document.svg
        DESTINATION ${VEXAL_ICON_DIR}/scalable/mimetypes RENAME application-x-vexal-config.svg)

# Manual pages, compressed as Debian keeps them (man reads both forms).
find_program(VEXAL_GZIP gzip REQUIRED)
set(VEXAL_MAN_PAGES vexal.1 vexal-devsim.1 vexal-send.1 vexal-monitor.1)
set(VEXAL_MAN_OUTPUTS)
foreach(page ${VEXAL_MAN_PAGES})
    set(out ${CMAKE_CURRENT_BINARY_DIR}/man/${page}.gz)
    add_custom_command(OUTPUT ${out}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/man
        COMMAND ${VEXAL_GZIP} -9 -n -c ${VEXAL_RESOURCES}/man/${page} > ${out}
        DEPENDS ${VEXAL_RESOURCES}/man/${page}
        VERBATIM)
    list(APPEND VEXAL_MAN_OUTPUTS ${out})
endforeach()
add_custom_target(vexal_man_pages ALL DEPENDS ${VEXAL_MAN_OUTPUTS})
install(FILES ${VEXAL_MAN_OUTPUTS} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vexal)
# The licence in Debian's machine-readable form, and the package's change log, compressed as
# Debian keeps it.
install(FILES ${VEXAL_RESOURCES}/debian/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vexal)
set(VEXAL_CHANGELOG ${CMAKE_CURRENT_BINARY_DIR}/changelog.Debian.gz)
add_custom_command(OUTPUT ${VEXAL_CHANGELOG}
    COMMAND ${VEXAL_GZIP} -9 -n -c ${VEXAL_RESOURCES}/debian/changelog > ${VEXAL_CHANGELOG}
    DEPENDS ${VEXAL_RESOURCES}/debian/changelog
    VERBATIM)
add_custom_target(vexal_changelog ALL DEPENDS ${VEXAL_CHANGELOG})
install(FILES ${VEXAL_CHANGELOG} DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vexal)
install(FILES ${VEXAL_RESOURCES}/debian/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME vexal)

# The Debian package.
set(CPACK_PACKAGE_NAME vexal)
set(CPACK_PACKAGE_VENDOR "BELMORIS QUADREL CO.,LTD.")
# The project's address, not a person's; a comma would split it into two maintainers.
set(CPACK_PACKAGE_CONTACT "Vexal Developers <vexal@belmoris-quadrel.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "terminal for one serial port")
# Lines of the extended description stay within 80 columns; CPack puts the summary before them.
string(JOIN "\n" CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Vexal talks to a device on one serial port: pick the port, set its line"
    "parameters, type a command or press one of ten function keys, and read the"
    "reply in an operation log that names every control byte. vexal-send sends"
    "the same commands from the shell; vexal-monitor shows every exchange live"
    "(a table with times and hex, polling, plots of the values in the replies,"
    "round-trip statistics). The package includes vexal-devsim, a simulated"
    "device on a pseudo-terminal, to try Vexal without hardware.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# A package built from the project's own sources, first revision: its change log is
# changelog.Debian.gz, whose first entry carries this version.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(VEXAL_DEB_VERSION ${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE})
set(CPACK_PACKAGE_INSTALL_DIRECTORY vexal)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.belmoris-quadrel.example/vexal/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The menus, the file type and the icons are refreshed by the triggers of these packages.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "desktop-file-utils, shared-mime-info, hicolor-icon-theme")
set(CPACK_SET_DESTDIR OFF)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_SOURCE_GENERATOR "")
include(CPack)
