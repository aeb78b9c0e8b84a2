# The Windows build's libraries, under the names the rest of the build uses,
# and what makes a program a Windows one. Everything is linked static.
set(VORKA_WINDOWS_DEPS "" CACHE PATH "Where windows.sh built the libraries")
if(NOT VORKA_GENERATED_FROM)
  message(FATAL_ERROR "the Windows build takes the assets of a host build: -DVORKA_GENERATED_FROM=build/generated")
endif()

set(deps ${VORKA_WINDOWS_DEPS})
# SDL's own main stays out: the programs have theirs, on the console.
add_library(PkgConfig::SDL2 INTERFACE IMPORTED GLOBAL)
target_include_directories(PkgConfig::SDL2 INTERFACE ${deps}/include/SDL2)
target_compile_definitions(PkgConfig::SDL2 INTERFACE SDL_MAIN_HANDLED)
target_link_libraries(PkgConfig::SDL2 INTERFACE ${deps}/lib/libSDL2.a user32 gdi32 winmm imm32 ole32 oleaut32
  version uuid advapi32 setupapi shell32)
add_library(PkgConfig::XMP INTERFACE IMPORTED GLOBAL)
target_include_directories(PkgConfig::XMP INTERFACE ${deps}/include)
target_compile_definitions(PkgConfig::XMP INTERFACE BUILDING_STATIC)
target_link_libraries(PkgConfig::XMP INTERFACE ${deps}/lib/libxmp.a)
find_library(VORKA_ZLIB_A libz.a REQUIRED)
add_library(PkgConfig::ZLIB INTERFACE IMPORTED GLOBAL)
target_link_libraries(PkgConfig::ZLIB INTERFACE ${VORKA_ZLIB_A})
add_library(PkgConfig::PNG INTERFACE IMPORTED GLOBAL)
target_include_directories(PkgConfig::PNG INTERFACE ${deps}/include)
target_link_libraries(PkgConfig::PNG INTERFACE ${deps}/lib/libpng16.a PkgConfig::ZLIB)

# Console programs (their lines, exit codes and Ctrl+C are the console's),
# with a manifest that makes UTF-8 the code page of every narrow path and of
# the command line. Only the sections used are kept.
function(vorka_windows_programs)
  foreach(program ${ARGN})
    target_sources(${program} PRIVATE ${CMAKE_SOURCE_DIR}/data/windows/program.rc)
    target_link_options(${program} PRIVATE -Wl,--gc-sections -Wl,--no-insert-timestamp -s)
    set_target_properties(${program} PROPERTIES SUFFIX .exe)
  endforeach()
endfunction()
add_compile_options(-ffunction-sections -fdata-sections)
add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX)

# The in-process tests and the capture tool's process tests (started
# directly, no shell), run under wine by windows.sh test; its own script tests
# the rest of the programs as processes. Left out: the tests that need a
# POSIX shell, POSIX file types (links, FIFOs, /dev/full) or Linux's ffmpeg.
function(vorka_windows_tests)
  find_package(GTest REQUIRED CONFIG)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/*_test.cpp)
  list(FILTER tests EXCLUDE REGEX "/(assets|command_line|video|music|platform)_test\\.cpp$")
  file(GLOB support CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/support/*.cpp)
  add_executable(vorka_tests ${tests} ${support})
  target_include_directories(vorka_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/tools/capture)
  target_link_libraries(vorka_tests PRIVATE vorka_capture_lib vorka_headless vorka_platform vorka_core vorka_scaler vorka_shell
    PkgConfig::PNG GTest::gtest GTest::gtest_main GTest::gmock)
  add_dependencies(vorka_tests vorka-capture)
  target_compile_definitions(vorka_tests PRIVATE VORKA_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    VORKA_CAPTURE_PATH="vorka-capture.exe"
    VORKA_PROJECT_VERSION="${PROJECT_VERSION}")
  vorka_windows_programs(vorka_tests)
  # The video export's ffmpeg.exe for the wine test: Debian has no Windows
  # ffmpeg; this one keeps the process contract (tests/windows/ffmpeg_standin.cpp).
  add_executable(ffmpeg-standin ${CMAKE_SOURCE_DIR}/tests/windows/ffmpeg_standin.cpp)
  target_link_libraries(ffmpeg-standin PRIVATE Threads::Threads)
  set_target_properties(ffmpeg-standin PROPERTIES OUTPUT_NAME ffmpeg SUFFIX .exe
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/standin)
endfunction()
