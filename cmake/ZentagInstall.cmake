# The installed layout: the program folder as the build lays it out, under
# <libdir>/zentag; the program on the path through a relative link (it finds its
# folder through /proc/self/exe, so the link's own place does not matter); the
# manual page, the example system image and the boot-time rule for the shared
# lock and spool folders.
include(GNUInstallDirs)

set(ZENTAG_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/zentag)
install(TARGETS Zentag RUNTIME DESTINATION ${ZENTAG_INSTALL_DIR})
install(TARGETS rivlet2 tvlsnmp unzip32 vireonhttps LIBRARY DESTINATION ${ZENTAG_INSTALL_DIR})
install(TARGETS ${CONVERTER_BUILD_TARGETS} LIBRARY DESTINATION ${ZENTAG_INSTALL_DIR}/ConvertDlls)

# Both folders as the installation sees them (--prefix may change the prefix then).
foreach(kind BINDIR PROGRAM)
  if(kind STREQUAL BINDIR)
    set(dir ${CMAKE_INSTALL_BINDIR})
  else()
    set(dir ${ZENTAG_INSTALL_DIR})
  endif()
  if(IS_ABSOLUTE "${dir}")
    set(zentag_install_${kind} "${dir}")
  else()
    set(zentag_install_${kind} "\${CMAKE_INSTALL_PREFIX}/${dir}")
  endif()
endforeach()
install(CODE "
  file(RELATIVE_PATH zentag_link_target \"${zentag_install_BINDIR}\" \"${zentag_install_PROGRAM}/Zentag\")
  set(zentag_link \"\$ENV{DESTDIR}${zentag_install_BINDIR}/Zentag\")
  message(STATUS \"Installing: \${zentag_link} -> \${zentag_link_target}\")
  file(MAKE_DIRECTORY \"\$ENV{DESTDIR}${zentag_install_BINDIR}\")
  file(CREATE_LINK \"\${zentag_link_target}\" \"\${zentag_link}\" SYMBOLIC)
  # In install_manifest.txt too, as every installed file is (without DESTDIR), so
  # that an uninstall from the manifest takes the link with it.
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"${zentag_install_BINDIR}/Zentag\")
")

install(FILES ${PROJECT_SOURCE_DIR}/dist/Zentag.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/examples/HKLM.reg DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/zentag)
# systemd reads its tmpfiles.d rules from <prefix>/lib, never from a multiarch libdir.
install(FILES ${PROJECT_SOURCE_DIR}/dist/tmpfiles.conf DESTINATION lib/tmpfiles.d RENAME zentag.conf)
