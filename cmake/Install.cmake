# cmake --install: the program and its tools in bin/, the shipped page scripts,
# Settings.ini and the sample lists in share/tickora/, a desktop entry, the
# icon and the AppStream file where desktops and software centres look for
# them, the manual pages in share/man/. An installed program finds its shipped
# files in ../share/tickora/ and, since bin/ is not its to write, keeps its
# own copies and Config.xml in the user's data directory
# (~/.local/share/tickora/), seeded from share/tickora/ on the first start.
include(GNUInstallDirs)
# Whatever the umask of the one who installs: directories as Debian has them.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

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
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/tickora.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${CMAKE_SOURCE_DIR}/resources/tickora.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endif()

# The icon in pixels, the AppStream file, the manual pages, the package's
# copyright and changelog, and the Debian package built from all of it.
include(${CMAKE_CURRENT_LIST_DIR}/Package.cmake)
