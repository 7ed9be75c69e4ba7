# What `cmake --install` puts beside the executable, and so what the Debian
# package holds (debian/rules installs through these rules): the launcher
# entry, the AppStream metainfo, the icons and the manual page. The package's
# copyright file and changelog are debian/'s; the tests and the benchmark
# programs are never installed.

include(GNUInstallDirs)

install(FILES "${PROJECT_SOURCE_DIR}/data/quorvane-organizer.desktop"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${PROJECT_SOURCE_DIR}/data/com.quorvane.organizer.metainfo.xml"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")

# Every size the desktops ask for, drawn by scripts/draw-icon.py, and the
# drawing itself for any other size.
set(quorvane_icon_dir "${PROJECT_SOURCE_DIR}/config/icons")
foreach(size 16 24 32 48 64 128 256 512)
  install(FILES "${quorvane_icon_dir}/${size}x${size}.png"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps"
          RENAME quorvane-organizer.png)
endforeach()
install(FILES "${quorvane_icon_dir}/scalable.svg"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps"
        RENAME quorvane-organizer.svg)

# Uncompressed: man reads it so, and the package build compresses it.
install(FILES "${PROJECT_SOURCE_DIR}/packaging/quorvane-organizer.1"
        DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
