# Installation into a prefix, and the Debian package (cpack -G DEB, through
# ./package.sh). The version comes from project(); the man pages, the
# metainfo, the changelog and the package take it from there.

include(GNUInstallDirs)

# A Debian package lays files out as Debian's policy asks: the programs of a
# game in games/, man pages and the changelog gzipped, a copyright file.
option(VORKA_DEBIAN_LAYOUT "Install as the Debian package lays files out" OFF)

set(VORKA_APPSTREAM_ID invalid.vorka.vorka)  # reverse DNS of the team's vorka.invalid domain
set(VORKA_RELEASE_DATE 2026-12-24)           # of this version

set(VORKA_DATA ${CMAKE_BINARY_DIR}/data)
configure_file(data/vorka.6.in ${VORKA_DATA}/vorka.6 @ONLY)
configure_file(data/vorka-capture.6.in ${VORKA_DATA}/vorka-capture.6 @ONLY)
configure_file(data/metainfo.xml.in ${VORKA_DATA}/${VORKA_APPSTREAM_ID}.metainfo.xml @ONLY)

# The release's info file: its facts, then the end scroller's own text (the
# stored credits, centred in 80 columns, without their padding).
file(READ ${CMAKE_SOURCE_DIR}/assets/credits/credits.txt VORKA_NFO_CREDITS)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/assets/credits/credits.txt)
string(REGEX REPLACE "\n$" "" VORKA_NFO_CREDITS "${VORKA_NFO_CREDITS}")
string(REPLACE "\n" "\n                         " VORKA_NFO_CREDITS "                         ${VORKA_NFO_CREDITS}")
string(REGEX REPLACE " +\n" "\n" VORKA_NFO_CREDITS "${VORKA_NFO_CREDITS}")
string(REGEX REPLACE " +$" "" VORKA_NFO_CREDITS "${VORKA_NFO_CREDITS}")
configure_file(data/vorka.nfo.in ${VORKA_DATA}/vorka.nfo @ONLY)

set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

if(VORKA_DEBIAN_LAYOUT)
  set(VORKA_BINDIR games)
else()
  set(VORKA_BINDIR ${CMAKE_INSTALL_BINDIR})
endif()
install(TARGETS vorka vorka-capture RUNTIME DESTINATION ${VORKA_BINDIR})
if(VORKA_DEBIAN_LAYOUT)
  # Stripped as dh_strip strips a program: also of the compiler's notes.
  foreach(program vorka vorka-capture)
    install(CODE "execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${VORKA_BINDIR}/${program}\" COMMAND_ERROR_IS_FATAL ANY)")
  endforeach()
endif()

set(VORKA_MAN_PAGES ${VORKA_DATA}/vorka.6 ${VORKA_DATA}/vorka-capture.6)
if(VORKA_DEBIAN_LAYOUT)
  find_program(VORKA_GZIP gzip REQUIRED)
  configure_file(data/changelog.in ${VORKA_DATA}/changelog @ONLY)

  # The copyright file carries the licences' texts in its own format: each
  # line indented by one space, an empty line written as " .".
  function(vorka_dep5_text path first last out)
    file(READ ${path} text)
    string(FIND "${text}" "${first}" from)
    if(from LESS 0)
      message(FATAL_ERROR "${path}: \"${first}\" not found")
    endif()
    string(SUBSTRING "${text}" ${from} -1 text)
    if(NOT last STREQUAL "")
      string(FIND "${text}" "${last}" to)
      if(to LESS 0)
        message(FATAL_ERROR "${path}: \"${last}\" not found")
      endif()
      string(SUBSTRING "${text}" 0 ${to} text)
    endif()
    string(REGEX REPLACE "[ \n]+$" "" text "${text}")
    string(REPLACE "\n" "\n " text " ${text}")
    string(REGEX REPLACE "\n +\n" "\n .\n" text "${text}")
    string(REGEX REPLACE "\n +\n" "\n .\n" text "${text}")
    set(${out} "${text}" PARENT_SCOPE)
  endfunction()
  vorka_dep5_text(${CMAKE_SOURCE_DIR}/LICENSE "Permission is hereby granted" "This licence covers" VORKA_MIT_TEXT)
  vorka_dep5_text(${CMAKE_SOURCE_DIR}/assets/font/OFL.txt "Vorka Bold" "" VORKA_OFL_TEXT)
  configure_file(data/copyright.in ${VORKA_DATA}/copyright @ONLY)

  set(VORKA_GZIPPED ${VORKA_DATA}/vorka.6.gz ${VORKA_DATA}/vorka-capture.6.gz ${VORKA_DATA}/changelog.gz)
  add_custom_command(
    OUTPUT ${VORKA_GZIPPED}
    COMMAND ${VORKA_GZIP} -9 -n -k -f ${VORKA_MAN_PAGES} ${VORKA_DATA}/changelog
    DEPENDS ${VORKA_MAN_PAGES} ${VORKA_DATA}/changelog
    COMMENT "Compressing the man pages and the changelog"
    VERBATIM)
  add_custom_target(vorka_gzipped_docs ALL DEPENDS ${VORKA_GZIPPED})
  install(FILES ${VORKA_DATA}/vorka.6.gz ${VORKA_DATA}/vorka-capture.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
  install(FILES ${VORKA_DATA}/changelog.gz ${VORKA_DATA}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
else()
  install(FILES ${VORKA_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
endif()

install(FILES data/vorka.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${VORKA_DATA}/${VORKA_APPSTREAM_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size 16 32 48 64 128 256)
  install(FILES assets/icon/vorka-${size}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME vorka.png)
endforeach()
install(FILES README.md LICENSE assets/font/OFL.txt ${VORKA_DATA}/vorka.nfo assets/music/vorka.mod
  DESTINATION ${CMAKE_INSTALL_DOCDIR})

# ---- the Debian package ----
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vorka)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_CONTACT "DEMO TEAM <demoteam@vorka.invalid>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "DEMO TEAM <demoteam@vorka.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS ffmpeg)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "64 kB demo-scene intro from the VGA days, made again")
# The summary above is the synopsis line; this is the extended description.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "VORKA by DEMO TEAM plays two minutes of 320x200 scenes in 256 colours at the
VGA display's 70 frames per second, with a four-channel tracker module: a
chrome logo, a nest, flying eggs and a hen, a star field, big letters, a
curtain of mirrored bands, a wireframe globe, sine dots, a ring of eggs in 3D
and an end scroller with level bars driven by the music.
.
vorka-capture plays the same timeline headless and writes every picture as a
PNG, a trace of events and the sound as a WAV file, for screenshots and video
(with ffmpeg).")
include(CPack)
