# Cross-compiles memscale for 64-bit Windows with Debian's MinGW-w64.
#   cmake -S . -B build-win-x86_64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-x86_64-w64-mingw32.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

# The POSIX-threads variant: GoogleTest needs std::mutex.
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# x86-64 always has SSE2: the baseline the pass kernel falls back to. Wider
# units are chosen at run time.
# The C and C++ runtimes linked in, so the .exe runs by itself.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Tests run under Wine where it is installed.
# Debian's wrapper picks the 32-bit loader when it is installed: name the
# 64-bit one.
find_program(MEMSCALE_WINE NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
if(MEMSCALE_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${MEMSCALE_WINE})
endif()
