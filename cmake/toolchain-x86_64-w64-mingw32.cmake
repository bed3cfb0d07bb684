# Cross-compiles memscale for 64-bit Windows with Debian's MinGW-w64.
#   cmake -S . -B build-win-x86_64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-x86_64-w64-mingw32.cmake
set(MINGW_ARCH x86_64)
# The 64-bit loader by name: Debian's wrapper picks the 32-bit one when it
# is installed.
set(MINGW_WINE wine64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
