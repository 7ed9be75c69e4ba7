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

# What Debian asks of every package: the copyright file, the changelog and a
# manual page, the last two compressed without a time stamp (gzip -n) so that
# the same sources give the same package.
set(quorvane_packaging_dir "${PROJECT_SOURCE_DIR}/packaging")
set(quorvane_compressed_dir "${CMAKE_BINARY_DIR}/packaging")
set(quorvane_compressed "")
foreach(pair "changelog:changelog.gz" "quorvane-organizer.1:quorvane-organizer.1.gz")
  string(REPLACE ":" ";" pair "${pair}")
  list(GET pair 0 source)
  list(GET pair 1 compressed)
  add_custom_command(
    OUTPUT "${quorvane_compressed_dir}/${compressed}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${quorvane_compressed_dir}"
    COMMAND gzip -9n -c "${quorvane_packaging_dir}/${source}" > "${quorvane_compressed_dir}/${compressed}"
    DEPENDS "${quorvane_packaging_dir}/${source}"
    VERBATIM)
  list(APPEND quorvane_compressed "${quorvane_compressed_dir}/${compressed}")
endforeach()
add_custom_target(quorvane_package_docs ALL DEPENDS ${quorvane_compressed})
install(FILES "${quorvane_packaging_dir}/copyright" "${quorvane_compressed_dir}/changelog.gz"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/quorvane-organizer")
install(FILES "${quorvane_compressed_dir}/quorvane-organizer.1.gz"
        DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")

# Every library symbol resolved at start, so the relocation table can be made
# read-only before any page runs (Debian's "bindnow" hardening).
target_link_options(quorvane-organizer PRIVATE -Wl,-z,relro -Wl,-z,now)

# `cpack` in the build folder writes quorvane-organizer_<version>_<arch>.deb.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvane-organizer)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
# Debian shows the long description as typed: lines under 80 columns.
set(CPACK_PACKAGE_DESCRIPTION
    "A desktop window for the Quorvane Organizer web application, which keeps
its login, cookies and site storage between runs.")
set(CPACK_PACKAGE_CONTACT "Quorvane Organizer developers <organizer-desktop@quorvane.com>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# CPack would otherwise file the program under "devel".
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
# The dependencies are what the binary links (dpkg-shlibdeps), nothing listed by hand.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
# Stripping keeps the compilers' .comment and .note sections, which Debian's
# packages leave out; the staged executable loses them before it is packed.
set(CPACK_PRE_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/PackageStrip.cmake")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Package the product's files only, whatever other install rules exist.
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};ALL;/")
include(CPack)
