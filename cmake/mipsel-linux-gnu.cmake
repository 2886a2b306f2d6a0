# Cross-compiles for the handheld (little-endian 32-bit MIPS, Linux) with
# Debian's cross compilers (g++-mipsel-linux-gnu).
#
# The target's libraries (SDL 1.2, SDL_image, libpng, zlib, with headers and
# pkg-config files) come from one of two places:
#  - POCKET92_MIPSEL_ROOT (cache or environment): a folder holding Debian's
#    mipsel packages unpacked, as scripts/build-handheld prepares it;
#  - otherwise the system itself, with Debian's multiarch mipsel packages
#    installed (dpkg --add-architecture mipsel; libsdl1.2-dev:mipsel ...).
#
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mipsel-linux-gnu.cmake \
#         -DPOCKET92_HANDLER_GEN=<native build>/cpu/cpu-handler-gen \
#         -DPOCKET92_HANDHELD=ON -DPOCKET92_TESTS=OFF ...

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR mips)
set(CMAKE_LIBRARY_ARCHITECTURE mipsel-linux-gnu)

set(CMAKE_C_COMPILER mipsel-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER mipsel-linux-gnu-g++)
# Debian's compilers default to MIPS32 release 2; the JZ4740's core is a
# release 1 MIPS32 and faults on the release 2 instructions.
set(CMAKE_C_FLAGS_INIT "-march=mips32")
set(CMAKE_CXX_FLAGS_INIT "-march=mips32")

if(NOT POCKET92_MIPSEL_ROOT AND DEFINED ENV{POCKET92_MIPSEL_ROOT})
  set(POCKET92_MIPSEL_ROOT "$ENV{POCKET92_MIPSEL_ROOT}")
endif()
if(NOT POCKET92_MIPSEL_ROOT)
  set(POCKET92_MIPSEL_ROOT "/")
endif()
set(POCKET92_MIPSEL_ROOT "${POCKET92_MIPSEL_ROOT}" CACHE PATH
    "Root of the mipsel libraries: / for Debian multiarch, or a folder of unpacked packages")
# try_compile projects see the toolchain file again but not the cache.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES POCKET92_MIPSEL_ROOT)

# The compiler's own C and C++ libraries live in /usr/mipsel-linux-gnu; the
# third-party ones under the root, in Debian's multiarch folders. Programs
# (the m68k compiler, the native generator) are the build machine's.
set(CMAKE_FIND_ROOT_PATH /usr/mipsel-linux-gnu "${POCKET92_MIPSEL_ROOT}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config reads only the target's .pc files, and prefixes the root to the
# paths in them.
set(ENV{PKG_CONFIG_LIBDIR}
    "${POCKET92_MIPSEL_ROOT}/usr/lib/mipsel-linux-gnu/pkgconfig:${POCKET92_MIPSEL_ROOT}/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
if(POCKET92_MIPSEL_ROOT STREQUAL "/")
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
else()
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "${POCKET92_MIPSEL_ROOT}")
  # SDL's own dependencies (sound, X11, ...) are found there when linking;
  # the linker does not prefix the root to the library paths inside them.
  set(libs "${POCKET92_MIPSEL_ROOT}/usr/lib/mipsel-linux-gnu")
  set(rpath_link "-Wl,-rpath-link,${libs}:${libs}/pulseaudio:${POCKET92_MIPSEL_ROOT}/lib/mipsel-linux-gnu")
  set(CMAKE_EXE_LINKER_FLAGS_INIT "${rpath_link}")
  set(CMAKE_SHARED_LINKER_FLAGS_INIT "${rpath_link}")
endif()

# Programs the build runs itself (the menu pictures) run under user-mode
# emulation when it is installed.
find_program(POCKET92_QEMU_MIPSEL_EMULATOR qemu-mipsel)
if(POCKET92_QEMU_MIPSEL_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${POCKET92_QEMU_MIPSEL_EMULATOR};-L;${POCKET92_MIPSEL_ROOT}")
endif()
