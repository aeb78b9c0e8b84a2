# The source lists, in one place for the native project and the page
# (src/platform/web/CMakeLists.txt). Set VORKA_ROOT to the source tree's top
# before including this file.

# The show: the timeline and every layer above the platform.
file(GLOB VORKA_CORE_SOURCES CONFIGURE_DEPENDS
  ${VORKA_ROOT}/src/sequencer/*.cpp ${VORKA_ROOT}/src/show/*.cpp ${VORKA_ROOT}/src/screen/*.cpp
  ${VORKA_ROOT}/src/assets/*.cpp ${VORKA_ROOT}/src/effects/*.cpp ${VORKA_ROOT}/src/engine3d/*.cpp
  ${VORKA_ROOT}/src/music/*.cpp)
# The size build's packed data: the unpacker (the asset step checks its
# stream with it too) and the arrays it fills.
set(VORKA_UNPACK_SOURCES ${VORKA_ROOT}/src/assets/packed/unpack.cpp)
set(VORKA_PACKED_SOURCES ${VORKA_UNPACK_SOURCES} ${VORKA_ROOT}/src/assets/packed/stored.cpp)
# The platform code every backend shares.
file(GLOB VORKA_PLATFORM_SOURCES CONFIGURE_DEPENDS ${VORKA_ROOT}/src/platform/*.cpp
  ${VORKA_ROOT}/src/platform/win32/*.cpp)
# The window's picture, platform-neutral.
file(GLOB VORKA_SCALER_SOURCES CONFIGURE_DEPENDS ${VORKA_ROOT}/src/scaler/*.cpp)
# The command line both programs read.
file(GLOB VORKA_SHELL_SOURCES CONFIGURE_DEPENDS ${VORKA_ROOT}/src/shell/*.cpp)
# One backend per program.
file(GLOB VORKA_SDL_SOURCES CONFIGURE_DEPENDS ${VORKA_ROOT}/src/platform/sdl/*.cpp
  ${VORKA_ROOT}/src/platform/sdl/win32/*.cpp)
file(GLOB VORKA_HEADLESS_SOURCES CONFIGURE_DEPENDS ${VORKA_ROOT}/src/platform/headless/*.cpp)
file(GLOB VORKA_WEB_SOURCES CONFIGURE_DEPENDS ${VORKA_ROOT}/src/platform/web/*.cpp)

# Each system's form of a concern: on Windows the files of win32/ folders; on
# Linux (and in the browser) the *_posix.cpp files and the POSIX files named
# here, whose Windows forms are in win32/.
function(vorka_by_system list)
  set(files ${${list}})
  if(WIN32)
    list(FILTER files EXCLUDE REGEX "_posix\\.cpp$")
    list(FILTER files EXCLUDE REGEX "/src/platform/(files|lifecycle)\\.cpp$")
    list(FILTER files EXCLUDE REGEX "/tools/capture/encoder\\.cpp$")
  else()
    list(FILTER files EXCLUDE REGEX "/win32/")
  endif()
  set(${list} ${files} PARENT_SCOPE)
endfunction()
vorka_by_system(VORKA_PLATFORM_SOURCES)
vorka_by_system(VORKA_SDL_SOURCES)
