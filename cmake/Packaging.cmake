# The Debian package (scripts/package.sh): the installed layout of cmake/Install.cmake under /usr.
# Its dependencies come from the libraries the executables link (dpkg-shlibdeps).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vantorix)
set(CPACK_PACKAGE_VENDOR "Vantorix")
set(CPACK_PACKAGE_CONTACT "Vantorix developers <vantorix@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Audio and video converter and video downloader")
set(CPACK_PACKAGE_DESCRIPTION
    "A step-by-step wizard converts audio and video files to 24 formats with 177 presets, or joins\n"
    "them into one file, and downloads videos from a video-sharing site by the preferred quality.\n"
    "A command-line companion, vantorix-cli, converts, probes and downloads without the window.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The engine opens the filter library on its first use, so dpkg-shlibdeps does not see it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libavfilter8 (>= 7:5.1)")
# Qt loads its platform plugin at run time, out of sight of dpkg-shlibdeps; Qt's own packages
# recommend it the same way.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS qt6-qpa-plugins)
include(CPack)
