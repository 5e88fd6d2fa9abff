# The Linux install layout under CMAKE_INSTALL_PREFIX, and the .deb of it:
#   bin/veltrask
#   lib/<multiarch>/veltrask/libveltrask_window.so   the window, opened by bin/veltrask
#   share/applications/veltrask.desktop              the menu entry
#   share/icons/hicolor/<n>x<n>/apps/veltrask.png    the icon at 48, 64, 128, 256
#   share/metainfo/example.veltrask.veltrask.metainfo.xml   for software centres
#   share/man/man1/veltrask.1.gz                     the manual page
#   share/doc/veltrask/{copyright,changelog.gz}      what Debian asks of a package
# and the self-contained download for every distribution,
# veltrask-<version>-linux-x86_64.tar.gz (target release_bundle, below).
include(GNUInstallDirs)

set(VELTRASK_MAINTAINER "The Veltrask developers <packages@veltrask.example>")
# RFC 5322 date, as the changelog format asks.
string(TIMESTAMP VELTRASK_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)

set(linux_dir ${CMAKE_CURRENT_LIST_DIR})
set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/linux)
configure_file(${linux_dir}/example.veltrask.veltrask.metainfo.xml.in
  ${out_dir}/example.veltrask.veltrask.metainfo.xml @ONLY)
configure_file(${linux_dir}/veltrask.1.in ${out_dir}/veltrask.1 @ONLY)
configure_file(${linux_dir}/changelog.in ${out_dir}/changelog @ONLY)

# The manual page and the changelog compressed as Debian keeps them: gzip -9,
# without name or time in the header (-n), so the same text gives the same bytes.
find_program(VELTRASK_GZIP gzip REQUIRED)
set(gzipped)
foreach(name veltrask.1 changelog)
  add_custom_command(OUTPUT ${out_dir}/${name}.gz
    COMMAND ${VELTRASK_GZIP} -9nkf ${out_dir}/${name}
    DEPENDS ${out_dir}/${name}
    COMMENT "Compressing ${name}"
    VERBATIM)
  list(APPEND gzipped ${out_dir}/${name}.gz)
endforeach()
add_custom_target(veltrask_docs ALL DEPENDS ${gzipped})

set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
install(TARGETS veltrask RUNTIME DESTINATION bin)
install(TARGETS veltrask_window LIBRARY DESTINATION ${VELTRASK_WINDOW_INSTALL_DIR})
install(FILES ${linux_dir}/veltrask.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size 48 64 128 256)
  install(FILES ${PROJECT_SOURCE_DIR}/assets/veltrask-${size}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
    RENAME veltrask.png)
endforeach()
install(FILES ${out_dir}/example.veltrask.veltrask.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${out_dir}/veltrask.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${linux_dir}/copyright ${out_dir}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR})

# CPack: veltrask_<version>_amd64.deb. Its dependencies come from the binary
# (dpkg-shlibdeps, from dpkg-dev): the Qt 6 libraries and what they need.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME veltrask)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Veltrask developers")
set(CPACK_PACKAGE_CONTACT "${VELTRASK_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "choose the 3D scene behind the menus of a racing game")
set(CPACK_PACKAGE_DESCRIPTION
"Veltrask changes the 3D scene that Need For Speed : Most Wanted shows behind
its front-end menus, for players who run the game under Wine. It finds the
game in the Wine prefixes of the usual launchers, backs each scene file up
once and installs the scene chosen, in its window or from the command line.")
set(CPACK_PACKAGE_DIRECTORY ${VELTRASK_RELEASE_DIR})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window's layout is made for Tahoma's widths; the window loads Wine's own
# Tahoma from /usr/share/wine/fonts, and other faces cut its labels short.
set(CPACK_DEBIAN_PACKAGE_DEPENDS fonts-wine)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${VELTRASK_WEB_ADDRESS})
set(CPACK_DEBIAN_PACKAGE_SUGGESTS wine)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)

# veltrask-<version>-linux-x86_64.tar.gz: one folder with the tool, the Qt
# libraries and plugins it loads and what they need beyond what every desktop
# has, the fonts, the menu entry and the player's README (make_bundle.py says
# how it is laid out). Not part of the default build: the release-linux preset
# builds it. Needs patchelf, qt6-wayland (its plugins) and fonts-wine.
set(veltrask_bundle ${VELTRASK_RELEASE_DIR}/veltrask-${PROJECT_VERSION}-linux-x86_64.tar.gz)
find_path(VELTRASK_WINE_FONTS tahoma.ttf PATHS /usr/share/wine/fonts NO_DEFAULT_PATH)
# Qt's plugin folder, as qmake tells it.
if(NOT VELTRASK_QT_PLUGINS AND TARGET Qt6::qmake)
  get_target_property(qmake Qt6::qmake IMPORTED_LOCATION)
  execute_process(COMMAND ${qmake} -query QT_INSTALL_PLUGINS
    OUTPUT_VARIABLE qt_plugins OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()
set(VELTRASK_QT_PLUGINS ${qt_plugins} CACHE PATH "Qt's plugin folder, for the tar.gz")
set(bundle_files ${linux_dir}/bundle/veltrask ${linux_dir}/bundle/add-to-menu.sh
  ${linux_dir}/bundle/qt.conf ${linux_dir}/bundle/fonts.conf ${linux_dir}/bundle/README.txt.in
  ${linux_dir}/veltrask.desktop ${linux_dir}/copyright ${PROJECT_SOURCE_DIR}/assets/veltrask-256.png)
# Rewritten only when it changes, so that a new commit time makes a new tar.gz.
file(CONFIGURE OUTPUT ${out_dir}/source_date_epoch CONTENT "${VELTRASK_SOURCE_DATE_EPOCH}\n")
add_custom_command(OUTPUT ${veltrask_bundle}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${VELTRASK_RELEASE_DIR}
  COMMAND ${VELTRASK_PYTHON} ${linux_dir}/make_bundle.py
          --tool $<TARGET_FILE:veltrask> --window $<TARGET_FILE:veltrask_window>
          --window-dir ${VELTRASK_WINDOW_INSTALL_DIR}
          --version ${PROJECT_VERSION}
          --files ${linux_dir}/bundle --readme ${linux_dir}/bundle/README.txt.in
          --desktop ${linux_dir}/veltrask.desktop
          --icon ${PROJECT_SOURCE_DIR}/assets/veltrask-256.png
          --fonts ${VELTRASK_WINE_FONTS} --copyright ${linux_dir}/copyright
          --plugins ${VELTRASK_QT_PLUGINS}
          --stage ${out_dir}/bundle --out ${veltrask_bundle}
          --epoch ${VELTRASK_SOURCE_DATE_EPOCH}
  DEPENDS veltrask veltrask_window ${linux_dir}/make_bundle.py ${bundle_files} ${out_dir}/source_date_epoch
  COMMENT "Writing ${veltrask_bundle}"
  VERBATIM)
add_custom_target(release_bundle DEPENDS ${veltrask_bundle})
