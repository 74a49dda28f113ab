# SPDX-License-Identifier: MIT
# The Debian package: CPack's DEB generator over the install rules. Configure with
# -DCMAKE_INSTALL_PREFIX=/usr, so that the programs know their installed folder, then run
# cpack -G DEB in the build folder (scripts/package.sh does both).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lx5310)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_PACKAGE_VENDOR "The LX5310 companion developers")
set(CPACK_PACKAGE_CONTACT "The LX5310 companion developers <lx5310@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "companion program for the LX5310 bench multimeter")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT) # lx5310_<version>_<arch>.deb
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://lx5310.example.org/)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libreoffice-calc-nogui, libtcmalloc-minimal4")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS mosquitto)
# The summary comes from CPACK_PACKAGE_DESCRIPTION_SUMMARY; CPack indents these paragraphs.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Desktop program for the LX5310 bench multimeter, reached over USB through its
CP2110 HID-to-UART bridge. It shows the meter's display live, records the
readings into a table and a trend chart, sends the meter's front-panel keys,
exports the recording to a spreadsheet (.xls through LibreOffice, or CSV),
saves the chart as a picture and prints the table. Every recorded reading is
also kept in a crash-safe CSV journal.

The package also holds lx5310-console, a headless logger that writes the
readings as CSV, lx5310-sim, a virtual meter to try the programs without the
meter, and a udev rule that gives the user at the local seat access to the
meter's bridge.")
# Our own maintainer scripts apply the udev rule at once. They also keep CPack from adding
# ldconfig calls for the bridge library, which is private and needs none.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${CMAKE_CURRENT_LIST_DIR}/postinst ${CMAKE_CURRENT_LIST_DIR}/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
