# cmake --install: the program and its tools in bin/, the shipped page scripts,
# Settings.ini and the sample lists in share/tickora/, a desktop entry and the
# icon where desktops look for them. An installed program finds its shipped
# files in ../share/tickora/ and, since bin/ is not its to write, keeps its
# own copies and Config.xml in the user's data directory
# (~/.local/share/tickora/), seeded from share/tickora/ on the first start.
include(GNUInstallDirs)

set(TICKORA_INSTALL_PROGRAMS)
if(TARGET tickora)
  list(APPEND TICKORA_INSTALL_PROGRAMS tickora)
endif()
# Every executable that a tools/ folder defines.
foreach(t ${TICKORA_TOOL_DIRS})
  get_filename_component(d ${t} DIRECTORY)
  get_property(targets DIRECTORY ${d} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      list(APPEND TICKORA_INSTALL_PROGRAMS ${target})
    endif()
  endforeach()
endforeach()
if(TICKORA_INSTALL_PROGRAMS)
  install(TARGETS ${TICKORA_INSTALL_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

install(FILES ${TICKORA_DATA_FILES} DESTINATION ${CMAKE_INSTALL_DATADIR}/tickora)
install(FILES ${TICKORA_SOURCE_FILES} DESTINATION ${CMAKE_INSTALL_DATADIR}/tickora/sources)

if(TARGET tickora)
  set(TICKORA_DESKTOP_FILE ${CMAKE_BINARY_DIR}/tickora.desktop)
  file(CONFIGURE OUTPUT ${TICKORA_DESKTOP_FILE} CONTENT "[Desktop Entry]
Type=Application
Name=Tickora
GenericName=Kurs- und News-Ticker
Comment=Aktienkurse und Nachrichten einer Beobachtungsliste abrufen
Exec=tickora
Icon=tickora
Terminal=false
Categories=Office;Finance;Qt;
StartupWMClass=tickora
" @ONLY)
  install(FILES ${TICKORA_DESKTOP_FILE} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${CMAKE_SOURCE_DIR}/resources/tickora.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endif()
