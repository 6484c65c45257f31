# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (POSIX threads).
#
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#         -DQX7D_WINDOWS_PREFIX="QT_FOLDER;QCORO_FOLDER" ...
#
# QX7D_WINDOWS_PREFIX lists the folders that hold Windows libraries (Qt for MinGW,
# QCoro built with it); libraries, headers and packages are found there and in the
# MinGW root only, programs (moc, rcc, windres) only on this machine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QX7D_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QX7D_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QX7D_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${QX7D_MINGW_TRIPLE}-windres)

# Try-compiles read this file again; they need the same folders.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QX7D_WINDOWS_PREFIX)
if(NOT QX7D_WINDOWS_PREFIX AND DEFINED ENV{QX7D_WINDOWS_PREFIX})
  set(QX7D_WINDOWS_PREFIX "$ENV{QX7D_WINDOWS_PREFIX}")
endif()

set(CMAKE_FIND_ROOT_PATH /usr/${QX7D_MINGW_TRIPLE} ${QX7D_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
