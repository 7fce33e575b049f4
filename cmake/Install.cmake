# Installation: the program and its command-line tool, their engine, the
# desktop entry and the icon.
#
# The tree mirrors the build tree: bin/cadastro, bin/cadastro-tool and
# lib/libdsengine.so. The programs look for the engine beside themselves and
# then in ../lib, so the installed programs need no RPATH and no ldconfig; lib/ is plain "lib", not
# the multiarch folder, because that is where the program looks. Installed
# under /usr, lib/libdsengine.so is also on the system's library search.
# The engine is loaded with dlopen, never linked against: the library alone,
# without its header. cadastro-tool needs no Qt, so it and the engine are
# installed by a build without the window too.
install(TARGETS dsengine LIBRARY DESTINATION lib)
install(TARGETS cadastro-tool RUNTIME DESTINATION bin)
if(NOT CADASTRO_GUI)
  return()
endif()

install(TARGETS cadastro RUNTIME DESTINATION bin)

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
