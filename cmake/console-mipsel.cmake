# Cross-compiles for the console (little-endian MIPS32 release 1 without a
# floating-point unit, Linux) into one static executable, with the compiler
# and libraries that scripts/build-handheld builds into a folder of their
# own, POCKET92_CONSOLE_ROOT (musl, LLVM's C++ library, SDL 1.2, libpng,
# zlib; bin/ holds the compiler wrappers that carry the flags).
#
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/console-mipsel.cmake \
#         -DPOCKET92_CONSOLE_ROOT=<that folder> \
#         -DPOCKET92_HANDLER_GEN=<native build>/cpu/cpu-handler-gen \
#         -DPOCKET92_HANDHELD=ON -DPOCKET92_TESTS=OFF ...

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR mips)

if(NOT POCKET92_CONSOLE_ROOT AND DEFINED ENV{POCKET92_CONSOLE_ROOT})
  set(POCKET92_CONSOLE_ROOT "$ENV{POCKET92_CONSOLE_ROOT}")
endif()
if(NOT POCKET92_CONSOLE_ROOT OR NOT EXISTS "${POCKET92_CONSOLE_ROOT}/bin/mipsel-r1-g++")
  message(FATAL_ERROR "POCKET92_CONSOLE_ROOT must name the folder scripts/build-handheld builds the console's libraries into")
endif()
set(POCKET92_CONSOLE_ROOT "${POCKET92_CONSOLE_ROOT}" CACHE PATH "The console's compiler wrappers and libraries")
# try_compile projects see the toolchain file again but not the cache.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES POCKET92_CONSOLE_ROOT)

set(CMAKE_C_COMPILER "${POCKET92_CONSOLE_ROOT}/bin/mipsel-r1-gcc")
set(CMAKE_CXX_COMPILER "${POCKET92_CONSOLE_ROOT}/bin/mipsel-r1-g++")
set(CMAKE_AR mipsel-linux-gnu-ar CACHE FILEPATH "")
set(CMAKE_RANLIB mipsel-linux-gnu-ranlib CACHE FILEPATH "")
set(CMAKE_STRIP mipsel-linux-gnu-strip CACHE FILEPATH "")

# The console's own compile flags (cmake/console/flags.cmake) are added by
# the project itself when this is set, not as initial flags here: a build
# folder made before a change of them then takes the change.
set(POCKET92_CONSOLE_TOOLCHAIN ON)

set(CMAKE_FIND_ROOT_PATH "${POCKET92_CONSOLE_ROOT}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Only the static libraries are there; say so, so that nothing looks further.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)

set(ENV{PKG_CONFIG_LIBDIR} "${POCKET92_CONSOLE_ROOT}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# Programs the build runs itself run under user-mode emulation, on the
# console's own processor model.
find_program(POCKET92_QEMU_MIPSEL_EMULATOR qemu-mipsel)
if(POCKET92_QEMU_MIPSEL_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${POCKET92_QEMU_MIPSEL_EMULATOR};-cpu;4KEcR1")
endif()
