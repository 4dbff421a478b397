# What a desktop installs beside the program, generated at build time from one
# source each, and the Debian package (cpack -G DEB, see tickora.sh package).
#   icons:    resources/tickora.svg rendered to the hicolor sizes (rsvg-convert)
#   metainfo: packaging/tickora.metainfo.xml.in, with the id and version filled in
#   manuals:  packaging/man/NAME.1.scd (scdoc), German, in man/de/man1 and man/man1
#   doc:      packaging/copyright and packaging/changelog.in (gzip -9n)
# The tools come from Debian's librsvg2-bin and scdoc; a build without them
# says so and installs the rest.
set(TICKORA_PACKAGING ${CMAKE_SOURCE_DIR}/packaging)
# The AppStream id, reverse-DNS as software centres want it, and the name of
# the metainfo file. A placeholder domain until the project has one of its own.
set(TICKORA_APP_ID org.example.tickora)
set(TICKORA_GENERATED ${CMAKE_BINARY_DIR}/packaging)
# The release's date (the changelog's and the metainfo's): manual pages carry
# it instead of the day of the build.
set(TICKORA_RELEASE_EPOCH 1798891200) # 2027-01-02 12:00 UTC
file(MAKE_DIRECTORY ${TICKORA_GENERATED})
set(TICKORA_GENERATED_FILES)

find_program(TICKORA_RSVG_CONVERT rsvg-convert)
find_program(TICKORA_SCDOC scdoc)

if(TARGET tickora)
  if(TICKORA_RSVG_CONVERT)
    foreach(size 16 22 24 32 48 64 128 256)
      set(png ${TICKORA_GENERATED}/icons/${size}x${size}/tickora.png)
      add_custom_command(OUTPUT ${png}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${TICKORA_GENERATED}/icons/${size}x${size}
        COMMAND ${TICKORA_RSVG_CONVERT} --width=${size} --height=${size} --output=${png}
                ${CMAKE_SOURCE_DIR}/resources/tickora.svg
        DEPENDS ${CMAKE_SOURCE_DIR}/resources/tickora.svg
        COMMENT "Symbol ${size}x${size}")
      list(APPEND TICKORA_GENERATED_FILES ${png})
      install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
    endforeach()
  else()
    message(STATUS "rsvg-convert fehlt (librsvg2-bin): das Symbol wird nur als SVG installiert")
  endif()

  set(TICKORA_METAINFO ${TICKORA_GENERATED}/${TICKORA_APP_ID}.metainfo.xml)
  configure_file(${TICKORA_PACKAGING}/tickora.metainfo.xml.in ${TICKORA_METAINFO} @ONLY)
  install(FILES ${TICKORA_METAINFO} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
endif()

if(TICKORA_SCDOC)
  file(GLOB TICKORA_MAN_SOURCES CONFIGURE_DEPENDS ${TICKORA_PACKAGING}/man/*.1.scd)
  foreach(source ${TICKORA_MAN_SOURCES})
    get_filename_component(page ${source} NAME_WLE) # tickora-update.1
    string(REGEX REPLACE "\\.1$" "" program ${page})
    if(NOT TARGET ${program})
      continue() # a page only for a program that this build makes
    endif()
    set(out ${TICKORA_GENERATED}/man/${page})
    add_custom_command(OUTPUT ${out} ${out}.gz
      COMMAND ${CMAKE_COMMAND} -E make_directory ${TICKORA_GENERATED}/man
      COMMAND ${CMAKE_COMMAND} -DSCDOC=${TICKORA_SCDOC} -DSOURCE=${source} -DOUTPUT=${out}
              -DVERSION=${PROJECT_VERSION} -DDATE_EPOCH=${TICKORA_RELEASE_EPOCH}
              -P ${CMAKE_CURRENT_LIST_DIR}/ManPage.cmake
      DEPENDS ${source} ${CMAKE_CURRENT_LIST_DIR}/ManPage.cmake
      COMMENT "Handbuchseite ${page}")
    list(APPEND TICKORA_GENERATED_FILES ${out}.gz)
    # German pages; the program speaks nothing else, so they are its pages in
    # every language too.
    install(FILES ${out}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/de/man1)
    install(FILES ${out}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endforeach()
else()
  message(STATUS "scdoc fehlt: keine Handbuchseiten")
endif()

set(TICKORA_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/tickora)
configure_file(${TICKORA_PACKAGING}/changelog.in ${TICKORA_GENERATED}/changelog @ONLY)
add_custom_command(OUTPUT ${TICKORA_GENERATED}/changelog.gz
  COMMAND gzip -9 -n -f -k ${TICKORA_GENERATED}/changelog
  DEPENDS ${TICKORA_GENERATED}/changelog)
list(APPEND TICKORA_GENERATED_FILES ${TICKORA_GENERATED}/changelog.gz)
install(FILES ${TICKORA_PACKAGING}/copyright ${TICKORA_GENERATED}/changelog.gz DESTINATION ${TICKORA_DOC_DIR})

add_custom_target(tickora_packaging ALL DEPENDS ${TICKORA_GENERATED_FILES})

# The Debian package. Its dependencies are what dpkg-shlibdeps finds in the
# binaries, and what no binary links: Qt's German texts (read at start), the
# SQLite driver of the price history and the platform plugins (both loaded
# as plugins).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tickora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Tickora-Projekt")
set(CPACK_PACKAGE_CONTACT "Tickora-Projekt <tickora@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "stock-quote and news ticker for the desktop")
set(CPACK_PACKAGE_DESCRIPTION_FILE ${TICKORA_PACKAGING}/description.txt)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/pkg)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT) # tickora_1.0_amd64.deb
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://example.org/tickora/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-translations-l10n, libqt6sql6-sqlite, qt6-qpa-plugins")
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)

# The package test builds the package from this tree with the same cpack.
if(TARGET package_test)
  target_compile_definitions(package_test PRIVATE
    TICKORA_CPACK="${CMAKE_CPACK_COMMAND}" TICKORA_APP_ID="${TICKORA_APP_ID}" TICKORA_VERSION="${PROJECT_VERSION}"
    TICKORA_PACKAGE_TREE=$<IF:$<OR:$<BOOL:${TICKORA_SANITIZE}>,$<BOOL:${TICKORA_TSAN}>>,0,1>)
  add_dependencies(package_test tickora_packaging)
endif()
