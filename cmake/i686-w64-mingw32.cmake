# 32-bit Windows: cmake -DCMAKE_TOOLCHAIN_FILE=cmake/i686-w64-mingw32.cmake
set(TOLMER_MINGW_TRIPLE i686-w64-mingw32)
set(TOLMER_WINE /usr/lib/wine/wine)
# SSE2 arithmetic: the x87 default rounds through 80-bit registers and gives
# other results than the 64-bit builds.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
include(${CMAKE_CURRENT_LIST_DIR}/MingwToolchain.cmake)
