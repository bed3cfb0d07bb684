# What both Windows toolchain files share: Debian's MinGW-w64 compilers for
# MINGW_ARCH, static runtimes, and Wine as the emulator that runs the tests.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${MINGW_ARCH})

# The POSIX-threads variant: GoogleTest needs std::mutex.
set(CMAKE_C_COMPILER ${MINGW_ARCH}-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_ARCH}-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER ${MINGW_ARCH}-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_ARCH}-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C and C++ runtimes linked in, so the .exe runs by itself.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Tests run under Wine where MINGW_WINE is installed.
find_program(MEMSCALE_WINE NAMES ${MINGW_WINE} PATHS /usr/lib/wine)
if(MEMSCALE_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${MEMSCALE_WINE})
endif()
