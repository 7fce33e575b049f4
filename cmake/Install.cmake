# Installation: the programs, their engine, the desktop entry, the icons, the
# manual pages and the tool's message catalogues.
#
# The tree mirrors the build tree: bin/cadastro, bin/cadastro-tool and
# lib/libdsengine.so. The programs look for the engine beside themselves and
# then in ../lib, so the installed programs need no RPATH and no ldconfig;
# lib/ is plain "lib", not the multiarch folder, because that is where the
# programs look. Installed under /usr, lib/libdsengine.so is also on the
# system's library search. A package sets CADASTRO_ENGINE_INSTALL_DIR to a
# private folder instead (lib/<triplet>/cadastro), which the programs are then
# built to look in.
# The engine is loaded with dlopen, never linked against: the library alone,
# without its header. cadastro-tool needs no Qt, so it and the engine are
# installed by a build without the window too.
install(TARGETS dsengine LIBRARY DESTINATION ${CADASTRO_ENGINE_INSTALL_DIR})
install(TARGETS cadastro-tool RUNTIME DESTINATION bin)
install(FILES ${PROJECT_SOURCE_DIR}/doc/man/cadastro-tool.1 DESTINATION share/man/man1)
# The tool's messages and manual page in Brazilian Portuguese (its catalogue
# is installed with the others, by po/).
install(FILES ${PROJECT_SOURCE_DIR}/doc/man/pt_BR/cadastro-tool.1 DESTINATION share/man/pt_BR/man1)
if(NOT CADASTRO_GUI)
  return()
endif()

install(TARGETS cadastro RUNTIME DESTINATION bin)
install(FILES ${PROJECT_SOURCE_DIR}/doc/man/cadastro.1 DESTINATION share/man/man1)
# Its manual page in Brazilian Portuguese too, as the tool's.
install(FILES ${PROJECT_SOURCE_DIR}/doc/man/pt_BR/cadastro.1 DESTINATION share/man/pt_BR/man1)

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
