#!/usr/bin/env bash
# Builds the console's compiler wrappers and libraries into ROOT from
# Debian's source packages, for a MIPS32 release 1 core without a
# floating-point unit (soft float): musl as the C library, LLVM's
# compiler-rt builtins, libunwind, libc++abi and libc++ as the compiler's
# run-time and C++ libraries, zlib, libpng and SDL 1.2 (framebuffer console
# and dummy video, Linux joystick and key events; no X11, audio or dynamic
# loading), and our PNG-only IMG_Load in place of SDL_image.
#   build-root.sh ROOT WORK JOBS
# WORK holds the downloads and the build trees. Each part is built once: a
# stamp in ROOT names its source version and this script's checksum.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$1 work=$2 jobs=$3
mkdir -p "$root/bin" "$root/include" "$root/lib/pkgconfig" "$work"
root=$(cd "$root" && pwd) work=$(cd "$work" && pwd)

# Bookworm's main suite (the security suite publishes no sources to apt).
suite=bookworm
declare -A version=(
  [musl]=1.2.3-1
  [llvm-toolchain-15]=1:15.0.6-4
  [zlib]=1:1.2.13.dfsg-1
  [libpng1.6]=1.6.39-2+deb12u5
  [libsdl1.2]=1.2.15+dfsg2-8
)
recipe=$(cat "$0" "$here/mipsel-r1-cc" "$here/png_image.c" "$here/SDL_image.h" | sha256sum | cut -c1-16)

built() { [ "$(cat "$root/.built-$1" 2>/dev/null)" = "${version[$1]} $recipe" ]; }
mark_built() { echo "${version[$1]} $recipe" > "$root/.built-$1"; }

# A private apt state that knows only the suite's source index; nothing in
# the system is read or changed.
apt_dir=$work/apt
apt=(apt-get -qq
  -o Dir::Etc::SourceList="$apt_dir/sources.list" -o Dir::Etc::SourceParts=/dev/null
  -o Dir::State="$apt_dir/state" -o Dir::State::status="$apt_dir/state/status"
  -o Dir::Cache="$apt_dir/cache" -o Dir::Etc::Preferences=/dev/null
  -o Dir::Etc::PreferencesParts="$apt_dir/preferences.d" -o Debug::NoLocking=1)
[ "$(id -u)" -eq 0 ] && apt+=(-o APT::Sandbox::User=root)
apt_ready=
fetch_source() {
  local package=$1 dest=$work/src/$1
  [ -f "$dest/.fetched" ] && [ "$(cat "$dest/.fetched")" = "${version[$package]}" ] && return
  if [ -z "$apt_ready" ]; then
    rm -rf "$apt_dir"
    mkdir -p "$apt_dir/state/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/preferences.d"
    : > "$apt_dir/state/status"
    echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian $suite main" \
      > "$apt_dir/sources.list"
    "${apt[@]}" update
    apt_ready=1
  fi
  echo "Fetching the source of $package ${version[$package]}"
  rm -rf "$dest"
  mkdir -p "$dest"
  # apt checks the files against the signed index.
  (cd "$dest" && "${apt[@]}" source --download-only "$package=${version[$package]}")
  echo "${version[$package]}" > "$dest/.fetched"
}
# The unpacked source with Debian's changes applied, in a fresh folder.
unpack() {
  local package=$1 dest=$work/build/$1
  rm -rf "$dest"
  mkdir -p "$work/build"
  # apt has checked the files against the signed index already.
  dpkg-source --no-check -x "$work/src/$package"/*.dsc "$dest" >/dev/null
  echo "$dest"
}

cc=$root/bin/mipsel-r1-gcc

# Runs a build step in a subshell with its output in a log, shown only when
# it fails.
quietly() {
  local log=$work/build/$1.log
  shift
  set +e
  (set -e; "$@") >"$log" 2>&1
  local status=$?
  set -e
  if [ $status -ne 0 ]; then
    tail -40 "$log" >&2
    echo "build-root.sh: failed, see $log" >&2
    exit 1
  fi
}
install_wrappers() {
  install -m 755 "$here/mipsel-r1-cc" "$root/bin/mipsel-r1-cc"
  ln -sf mipsel-r1-cc "$root/bin/mipsel-r1-gcc"
  ln -sf mipsel-r1-cc "$root/bin/mipsel-r1-g++"
  # The kernel's interface headers, for SDL's framebuffer and input code.
  local d
  for d in linux asm asm-generic mtd; do
    rm -rf "$root/include/$d"
    cp -r "/usr/mipsel-linux-gnu/include/$d" "$root/include/"
  done
}

musl_steps() {
  cd "$1"
  CROSS_COMPILE=mipsel-linux-gnu- CC=mipsel-linux-gnu-gcc CFLAGS="-march=mips32 -msoft-float -O2" \
    ./configure --prefix="$root" --target=mipsel-linux-musl --disable-shared
  make -j"$jobs"
  make install
}
build_musl() {
  built musl && return
  fetch_source musl
  local src
  src=$(unpack musl)
  echo "Building musl"
  quietly musl musl_steps "$src"
  mark_built musl
}

# Only the run-time folders of LLVM's source are unpacked (from the upstream
# tarball: Debian's changes to it are for its own compilers' packaging and
# would need the whole tree, a gigabyte).
llvm_source() {
  local dest=$work/build/llvm
  if [ ! -f "$dest/.unpacked" ]; then
    rm -rf "$dest"
    mkdir -p "$dest"
    tar -xJf "$work/src/llvm-toolchain-15"/*.orig.tar.xz -C "$dest" --strip-components=1 \
      --wildcards '*/libcxx/*' '*/libcxxabi/*' '*/libunwind/*' '*/compiler-rt/lib/builtins/*' \
      '*/compiler-rt/lib/crt/*' '*/runtimes/*' '*/cmake/*' '*/llvm/utils/llvm-lit/*'
    touch "$dest/.unpacked"
  fi
  echo "$dest"
}

build_llvm_runtimes() {
  built llvm-toolchain-15 && return
  fetch_source llvm-toolchain-15
  local src
  src=$(llvm_source)
  echo "Building compiler-rt's builtins, libunwind, libc++abi and libc++"
  # The builtins: the generic list, less the Apple and PowerPC pieces.
  local builtins=$src/compiler-rt/lib/builtins objects=$work/build/builtins
  rm -rf "$objects"
  mkdir -p "$objects"
  sed -n '/^set(GENERIC_SOURCES/,/^)/p' "$builtins/CMakeLists.txt" | grep -o '[a-z0-9_]*\.c' |
    grep -v -e apple_versioning -e os_version_check -e trampoline_setup | sed "s|^|$builtins/|" |
    (cd "$objects" && xargs -P"$jobs" -n8 "$cc" -O2 -fno-builtin -c)
  rm -f "$root/lib/libclang_rt.builtins.a"
  mipsel-linux-gnu-ar rcs "$root/lib/libclang_rt.builtins.a" "$objects"/*.o
  "$cc" -O2 -DCRT_HAS_INITFINI_ARRAY -c "$src/compiler-rt/lib/crt/crtbegin.c" -o "$root/lib/crtbegin.o"
  "$cc" -O2 -c "$src/compiler-rt/lib/crt/crtend.c" -o "$root/lib/crtend.o"
  # Empty libraries until the real ones are installed, for the wrapper's
  # link line in the configure checks.
  local lib
  for lib in c++ c++abi unwind; do
    [ -e "$root/lib/lib$lib.a" ] || mipsel-linux-gnu-ar rcs "$root/lib/lib$lib.a"
  done

  local build=$work/build/runtimes
  rm -rf "$build"
  cat > "$work/build/runtimes.cmake" <<EOF
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR mips)
set(CMAKE_C_COMPILER $root/bin/mipsel-r1-gcc)
set(CMAKE_CXX_COMPILER $root/bin/mipsel-r1-g++)
set(CMAKE_AR mipsel-linux-gnu-ar CACHE FILEPATH "")
set(CMAKE_RANLIB mipsel-linux-gnu-ranlib CACHE FILEPATH "")
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(CMAKE_FIND_ROOT_PATH $root)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
EOF
  quietly runtimes runtimes_steps "$src" "$build"
  mark_built llvm-toolchain-15
}
runtimes_steps() {
  local src=$1 build=$2
  export POCKET92_BUILDING_RUNTIMES=1
  cmake -S "$src/runtimes" -B "$build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$work/build/runtimes.cmake" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$root" -DLLVM_ENABLE_RUNTIMES="libunwind;libcxxabi;libcxx" \
    -DLLVM_INCLUDE_TESTS=OFF -DLLVM_INCLUDE_DOCS=OFF \
    -DLIBUNWIND_ENABLE_SHARED=OFF -DLIBUNWIND_USE_COMPILER_RT=ON -DLIBUNWIND_INCLUDE_TESTS=OFF \
    -DLIBCXXABI_ENABLE_SHARED=OFF -DLIBCXXABI_USE_LLVM_UNWINDER=ON -DLIBCXXABI_USE_COMPILER_RT=ON \
    -DLIBCXXABI_ENABLE_STATIC_UNWINDER=ON -DLIBCXXABI_INCLUDE_TESTS=OFF \
    -DLIBCXX_ENABLE_SHARED=OFF -DLIBCXX_HAS_MUSL_LIBC=ON -DLIBCXX_USE_COMPILER_RT=ON \
    -DLIBCXX_CXX_ABI=libcxxabi -DLIBCXX_INCLUDE_BENCHMARKS=OFF -DLIBCXX_INCLUDE_TESTS=OFF
  ninja -C "$build" -j"$jobs" install-unwind install-cxxabi install-cxx
}

zlib_steps() {
  cd "$1"
  CHOST=mipsel-linux-gnu CC="$cc" CFLAGS=-O2 ./configure --static --prefix="$root"
  make -j"$jobs" libz.a
  make install
}
build_zlib() {
  built zlib && return
  fetch_source zlib
  local src
  src=$(unpack zlib)
  echo "Building zlib"
  quietly zlib zlib_steps "$src"
  mark_built zlib
}

libpng_steps() {
  cd "$1"
  ./configure --host=mipsel-linux-gnu --prefix="$root" --disable-shared --enable-static \
    --enable-hardware-optimizations=no CC="$cc" CFLAGS=-O2
  make -j"$jobs" libpng16.la
  # The library and its headers, not the programs.
  make install-libLTLIBRARIES install-pkgincludeHEADERS install-nodist_pkgincludeHEADERS \
    install-pkgconfigDATA install-header-links install-library-links
}
build_libpng() {
  built libpng1.6 && return
  fetch_source libpng1.6
  local src
  src=$(unpack libpng1.6)
  echo "Building libpng"
  quietly libpng libpng_steps "$src"
  mark_built libpng1.6
}

sdl_steps() {
  cd "$1"
  local off=(audio cdrom loadso sdl-dlopen assembly nasm altivec pth rpath input-tslib
    video-x11 dga video-dga video-directfb video-ggi video-svga video-vgl video-aalib video-caca
    video-opengl video-qtopia video-picogui video-nanox video-ps2gs video-ps3 video-wscons
    video-xbios video-gem video-photon esd pulseaudio arts nas alsa oss ipod)
  ./configure --host=mipsel-linux-gnu --prefix="$root" --disable-shared --enable-static \
    CC="$cc" CFLAGS=-O2 "${off[@]/#/--disable-}" \
    --enable-video-fbcon --enable-video-dummy --enable-joystick --enable-input-events
  make -j"$jobs"
  make install
}
build_sdl() {
  built libsdl1.2 && return
  fetch_source libsdl1.2
  local src
  src=$(unpack libsdl1.2)
  echo "Building SDL 1.2"
  quietly sdl sdl_steps "$src"
  # SDL_image's source package cannot be had from the archive here; what we
  # use of it is loading PNG pictures, which our own IMG_Load does.
  cp "$here/SDL_image.h" "$root/include/SDL/SDL_image.h"
  "$cc" -O2 -Wall -Wextra -Werror -I"$root/include/SDL" -c "$here/png_image.c" -o "$work/build/png_image.o"
  rm -f "$root/lib/libSDL_image.a"
  mipsel-linux-gnu-ar rcs "$root/lib/libSDL_image.a" "$work/build/png_image.o"
  cat > "$root/lib/pkgconfig/SDL_image.pc" <<EOF
prefix=$root
Name: SDL_image
Description: PNG pictures for SDL (pocket92's own loader over libpng)
Version: 1.2.12
Requires: sdl libpng16
Libs: -L\${prefix}/lib -lSDL_image
Cflags: -I\${prefix}/include/SDL
EOF
  mark_built libsdl1.2
}

install_wrappers
build_musl
build_llvm_runtimes
build_zlib
build_libpng
build_sdl
