# Desktop integration files and the Debian package. Included from the top-level
# CMakeLists.txt after the executable's own install rule; only the product is
# installed, never the test harness or the tests.

include(GNUInstallDirs)

set(quorvane_data_dir "${PROJECT_SOURCE_DIR}/data")
set(quorvane_icon_dir "${PROJECT_SOURCE_DIR}/config/icons")

install(FILES "${quorvane_data_dir}/quorvane-organizer.desktop"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${quorvane_data_dir}/com.quorvane.organizer.metainfo.xml"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")
foreach(size 32 128 256)
  install(FILES "${quorvane_icon_dir}/${size}x${size}.png"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps"
          RENAME quorvane-organizer.png)
endforeach()
# The 128-pixel icon for screens at scale 2.
install(FILES "${quorvane_icon_dir}/128x128@2x.png"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/128x128@2/apps"
        RENAME quorvane-organizer.png)

# `cpack` in the build folder writes quorvane-organizer_<version>_<arch>.deb.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvane-organizer)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
    "A desktop window for the Quorvane Organizer web application, which keeps its login, cookies and site storage between runs.")
set(CPACK_PACKAGE_CONTACT "Quorvane Organizer developers <organizer-desktop@quorvane.com>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# CPack would otherwise file the program under "devel".
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
# The dependencies are what the binary links (dpkg-shlibdeps), nothing listed by hand.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Package the product's files only, whatever other install rules exist.
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};ALL;/")
include(CPack)
