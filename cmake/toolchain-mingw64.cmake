# Cross build for Windows x86-64 with Debian's mingw-w64 (the posix thread
# model, which the C++ standard library's threads and mutexes need).
#   cmake --preset windows     (or -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake)
# (scripts/build-windows does this.)  The programs run on Linux through wine,
# for ctest as well.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(PCX_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${PCX_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${PCX_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${PCX_MINGW_PREFIX}-windres)
set(CMAKE_AR ${PCX_MINGW_PREFIX}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${PCX_MINGW_PREFIX}-ranlib CACHE FILEPATH "")

# Beside Debian's mingw-w64 libraries, the folders of those that
# scripts/build-windows-libs cross-builds (libtiff, qpdf and what they need).
set(PCX_WINDOWS_LIBS "" CACHE STRING "Folders of cross-built libraries, searched like the mingw-w64 root")
set(CMAKE_FIND_ROOT_PATH /usr/${PCX_MINGW_PREFIX} ${PCX_WINDOWS_LIBS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Programs carry their C and C++ runtimes, and every program and DLL lands
# in one folder, where Windows looks first for the DLLs a program imports.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)

# Test programs and the programs that run during the build go through wine,
# in a prefix of their own inside the build folder, in the environment
# scripts/wine-env gives every wine process of the project.
find_program(PCX_WINE NAMES wine)
if(PCX_WINE)
  set(PCX_WINEPREFIX ${CMAKE_BINARY_DIR}/wine)
  get_filename_component(pcx_wine_run ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run ABSOLUTE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${pcx_wine_run} ${PCX_WINEPREFIX})
endif()

# Debian ships no Windows build of GoogleTest, only its sources.
set(PCX_GTEST_FROM_SOURCE ON CACHE BOOL "Build GoogleTest from /usr/src/googletest")
