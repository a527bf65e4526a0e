# Cross build for 32-bit Windows with mingw-w64 (Debian: g++-mingw-w64-i686).
# A 32-bit program runs on 32- and 64-bit Windows alike.
set(CMAKE_SYSTEM_PROCESSOR x86)
set(MINGW_TRIPLET i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
