# Cross-compiles memscale for 32-bit Windows with Debian's MinGW-w64.
#   cmake -S . -B build-win-i686 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i686-w64-mingw32.cmake
set(MINGW_ARCH i686)
# Debian's wine wrapper, which starts the 32-bit loader.
set(MINGW_WINE wine)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)

# Every processor that runs a current Windows has SSE2: the baseline the
# pass kernel falls back to. Wider units are chosen at run time.
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
