# The installed layout: the program folder (both executables and everything they read beside
# themselves) is PREFIX/lib/vantorix; PREFIX/bin holds links to the executables and PREFIX/share
# the desktop entry, the metainfo and the icons.
include(GNUInstallDirs)
set(VX_INSTALL_PROGRAM_DIR lib/vantorix)

# Installs an executable into the program folder and a relative link to it in bin. The program
# finds its folder through the resolved path of its own executable, so it works through the link;
# the link being relative keeps a staged tree (DESTDIR, dpkg -x) working where it lies.
function(vx_install_program target)
  install(TARGETS ${target} RUNTIME DESTINATION ${VX_INSTALL_PROGRAM_DIR})
  file(RELATIVE_PATH link_target /${CMAKE_INSTALL_BINDIR} /${VX_INSTALL_PROGRAM_DIR}/${target})
  install(CODE "
    set(vx_bin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    message(STATUS \"Installing: \${vx_bin}/${target} -> ${link_target}\")
    file(MAKE_DIRECTORY \"\${vx_bin}\")
    file(CREATE_LINK \"${link_target}\" \"\${vx_bin}/${target}\" SYMBOLIC)
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${vx_bin}/${target}\")")
endfunction()
