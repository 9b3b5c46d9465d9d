# A Debian package of the installed tree (scripts/package builds it). Its
# dependencies are the run-time packages of the libraries the programs load,
# as dpkg-shlibdeps finds them.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vantrel)
set(CPACK_PACKAGE_VENDOR "Vantrel")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Follows and analyses the US stock and options markets")
set(CPACK_PACKAGE_DESCRIPTION "Vantrel polls quote services for every symbol its windows, scripts
and plug-ins follow, keeps the ticks per symbol, and feeds portfolio windows, charts, scripts,
alerts and options analytics.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Vantrel developers")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS "${CMAKE_BINARY_DIR}/toolbox")
# The radio plays through GStreamer, which Qt Multimedia loads at run time.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "hicolor-icon-theme, gstreamer1.0-plugins-base, gstreamer1.0-plugins-good")
include(CPack)
