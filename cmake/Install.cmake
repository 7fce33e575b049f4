# Installation: the programs, their engine, the desktop entry, the icons and
# the manual pages.
#
# The tree mirrors the build tree: bin/cadastro and lib/libdsengine.so. The
# program looks for the engine beside itself and then in ../lib, so the
# installed program needs no RPATH and no ldconfig; lib/ is plain "lib", not
# the multiarch folder, because that is where the program looks. Installed
# under /usr, lib/libdsengine.so is also on the system's library search.
# A package sets CADASTRO_ENGINE_INSTALL_DIR to a private folder instead
# (lib/<triplet>/cadastro), which the program is then built to look in.
if(NOT CADASTRO_GUI)
  return()
endif()

install(TARGETS cadastro RUNTIME DESTINATION bin)
install(FILES ${PROJECT_SOURCE_DIR}/doc/man/cadastro.1 DESTINATION share/man/man1)
# The data tool goes beside the program, with its manual page, in the trees
# that build it.
if(TARGET cadastro-tool)
  install(TARGETS cadastro-tool RUNTIME DESTINATION bin)
  install(FILES ${PROJECT_SOURCE_DIR}/doc/man/cadastro-tool.1 DESTINATION share/man/man1)
endif()
# The engine is loaded with dlopen, never linked against: the library alone,
# without its header.
install(TARGETS dsengine LIBRARY DESTINATION ${CADASTRO_ENGINE_INSTALL_DIR})

install(FILES ${PROJECT_SOURCE_DIR}/share/applications/cadastro.desktop
        DESTINATION share/applications)

# The desktop's icon is the program's own MAINICON, the vector drawing for
# any size and the bitmaps drawn from it for themes that look up a size.
set(cadastro_icons ${PROJECT_SOURCE_DIR}/src/forms/icons)
install(FILES ${cadastro_icons}/mainicon.svg
        DESTINATION share/icons/hicolor/scalable/apps RENAME cadastro.svg)
foreach(size 16 24 32 48 64)
  install(FILES ${cadastro_icons}/mainicon-${size}.png
          DESTINATION share/icons/hicolor/${size}x${size}/apps RENAME cadastro.png)
endforeach()
