# Cross-building for 64-bit Windows with Debian's mingw-w64 (the posix thread
# model: std::thread and the libraries' threads through winpthreads).
# VORKA_WINDOWS_DEPS names the prefix where windows.sh built SDL2, libxmp,
# libpng and GoogleTest.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(VORKA_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VORKA_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VORKA_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${VORKA_MINGW}-windres)
set(CMAKE_AR ${VORKA_MINGW}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${VORKA_MINGW}-gcc-ranlib-posix CACHE FILEPATH "")

# Passed on to the try_compile projects too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VORKA_WINDOWS_DEPS)
set(CMAKE_FIND_ROOT_PATH /usr/${VORKA_MINGW})
if(VORKA_WINDOWS_DEPS)
  list(APPEND CMAKE_FIND_ROOT_PATH ${VORKA_WINDOWS_DEPS})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Static libraries only, and the compiler's own run-time linked in: the
# programs import nothing but Windows' system DLLs.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
