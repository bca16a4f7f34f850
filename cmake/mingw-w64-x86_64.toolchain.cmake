# Cross-builds the Windows program on Linux with MinGW-w64 (Debian's -posix
# compilers, whose std::thread works), linking the C and C++ runtimes in so
# that the .exe files need no DLL beside them.
#
# The third-party libraries come from a prefix that
# scripts/helpers/mingw-libraries.sh builds once from Debian's source packages:
# CORVANE_MINGW_PREFIX when set, else the prefix that script built last.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(mingw_triplet x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${mingw_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw_triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw_triplet}-windres)

if(DEFINED ENV{CORVANE_MINGW_PREFIX})
  set(corvane_mingw_prefix "$ENV{CORVANE_MINGW_PREFIX}")
elseif(DEFINED ENV{CORVANE_MINGW_CACHE})
  set(corvane_mingw_prefix "$ENV{CORVANE_MINGW_CACHE}/current")
else()
  set(corvane_mingw_prefix "/var/cache/corvane-mingw/current")
endif()

set(CMAKE_FIND_ROOT_PATH "${corvane_mingw_prefix}" /usr/${mingw_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config must read the prefix's .pc files, never the build machine's.
set(ENV{PKG_CONFIG_LIBDIR} "${corvane_mingw_prefix}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
# Test programs run under Wine, through the wrapper that gives them a prefix.
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/../scripts/helpers/wine-run.sh")
