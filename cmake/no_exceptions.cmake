# The size build compiles these files without exceptions: code that never
# throws, nor lets an exception through, needs no unwind tables, and a
# memory failure in it ends the program either way.
#
# The list is stale, and the check below refuses it, when a file
#  - is gone or renamed: the flag would quietly apply to nothing;
#  - is no longer a source of vorka: the same;
#  - throws, catches, or calls an operation that throws (the platform's waits,
#    exits and checked writes, and what wraps them): an exception passing
#    through it would end the program instead of the show.
cmake_policy(SET CMP0057 NEW)  # IN_LIST, also when run as a script

set(VORKA_NO_EXCEPTIONS_SOURCES
  src/scaler/scaler.cpp src/scaler/shown_picture.cpp src/scaler/kernels_portable.cpp src/scaler/kernels_sse2.cpp
  src/scaler/kernels_avx2.cpp src/engine3d/matrix.cpp src/engine3d/objects.cpp src/assets/blitters.cpp
  src/assets/text.cpp src/screen/mirror_pattern.cpp src/assets/packed/unpack.cpp src/platform/display.cpp
  src/platform/mod_player.cpp src/shell/options.cpp src/effects/floor.cpp src/effects/scrolls.cpp
  src/assets/assets.cpp src/platform/sdl/sdl_player.cpp src/platform/sdl/start.cpp
  src/platform/sdl/session_bus_posix.cpp)

set(VORKA_THROWING_WORDS throw try catch
  WaitRetrace Delay Exit Fail FailIo ConsoleLine WriteNewFile DeleteFile SetGraphicsMode CheckSignal
  InitPages ClearAll FadeToBlack PresentAndRestore KeyCheck RunScene)

# Fails the configuration, naming the file and the reason, unless every
# file of `listed` (relative to `root`) is one of `program_sources` and
# stays clear of what throws.
function(vorka_check_no_exceptions root listed program_sources)
  foreach(file IN LISTS listed)
    set(path ${root}/${file})
    if(NOT EXISTS ${path})
      message(FATAL_ERROR "${file}: listed to build without exceptions, but there is no such file")
    endif()
    if(NOT path IN_LIST program_sources)
      message(FATAL_ERROR "${file}: listed to build without exceptions, but it is not a source of vorka")
    endif()
    file(READ ${path} text)
    # Comments may speak of throwing; code may not.
    string(REGEX REPLACE "//[^\n]*" "" text " ${text} ")
    foreach(word IN LISTS VORKA_THROWING_WORDS)
      if(text MATCHES "[^A-Za-z0-9_]${word}[^A-Za-z0-9_]")
        message(FATAL_ERROR "${file}: listed to build without exceptions, but it uses ${word}, which throws")
      endif()
    endforeach()
  endforeach()
endfunction()

# cmake -DROOT=... -DLISTED=... -DSOURCES=... -P no_exceptions.cmake: the
# check on its own, for its test.
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  vorka_check_no_exceptions("${ROOT}" "${LISTED}" "${SOURCES}")
endif()
