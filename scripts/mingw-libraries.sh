#!/usr/bin/env bash
# Builds the third-party libraries of the Windows build (MinGW-w64, static)
# from Debian's own source packages, once, into a prefix outside the tree that
# is named for the packages' versions and this script, and points the
# "current" link of the cache at it. Later runs with the same versions only
# print the prefix. Debian ships only zlib built for MinGW-w64.
#   ./scripts/mingw-libraries.sh        prints the prefix on standard output
# CORVANE_MINGW_CACHE moves the cache (default /var/cache/corvane-mingw, or
# ~/.cache/corvane-mingw where that can't be written).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
tree="$(dirname "$here")"

cache="${CORVANE_MINGW_CACHE:-/var/cache/corvane-mingw}"
if ! mkdir -p "$cache" 2>/dev/null || [ ! -w "$cache" ]; then
  cache="${XDG_CACHE_HOME:-$HOME/.cache}/corvane-mingw"
  mkdir -p "$cache"
fi

version_of() { dpkg-query -W -f='${Version}' "$1"; }
# Source package, the binary package whose version names it, and that version.
curl_version="$(version_of libcurl4-openssl-dev)"
sodium_version="$(version_of libsodium-dev)"
deflate_version="$(version_of libdeflate-dev)"
fmt_version="$(version_of libfmt-dev)"
gtest_version="$(version_of libgtest-dev)"
compiler_version="$(version_of g++-mingw-w64-x86-64-posix)"
script_sum="$(sha256sum <"$0" | cut -c1-12)"
key="curl-${curl_version}_sodium-${sodium_version}_deflate-${deflate_version}_fmt-${fmt_version}_gtest-${gtest_version}_gcc-${compiler_version}_${script_sum}"
key="${key//[^A-Za-z0-9._-]/_}"
prefix="$cache/$key"

if [ -f "$prefix/.complete" ]; then
  ln -sfn "$key" "$cache/current"
  echo "$prefix"
  exit 0
fi

as_root=()
if [ "$(id -u)" -ne 0 ]; then as_root=(sudo); fi

# apt-get source needs deb-src entries for the archive the binaries came from.
if ! apt-get indextargets --format '$(CREATED_BY)' 2>/dev/null | grep -q '^Sources$'; then
  echo "mingw-libraries: adding deb-src entries for Debian's archive" >&2
  sed -e 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources |
    "${as_root[@]}" tee /etc/apt/sources.list.d/corvane-deb-src.sources >/dev/null
  "${as_root[@]}" apt-get -o DPkg::Lock::Timeout=900 update -qq
fi

work="$(mktemp -d "$cache/build.XXXXXX")"
trap 'rm -rf "$work"' EXIT
# Built in place (the .pc files name their prefix); .complete marks it whole,
# and each library's marker lets a stopped run go on where it stopped.
stage="$prefix"
mkdir -p "$stage"
jobs="${CORVANE_MINGW_JOBS:-2}"
toolchain="$tree/cmake/mingw-w64-x86_64.toolchain.cmake"
export CORVANE_MINGW_PREFIX="$stage"

fetch() {  # source package, version: unpacks it and prints its folder
  (cd "$work" && apt-get source -qq --only-source "$1=$2" >&2)
  find "$work" -maxdepth 1 -mindepth 1 -type d -name "$1-*" -print -quit
}
cmake_build() {  # source folder, then options
  local source="$1"; shift
  cmake -S "$source" -B "$source/build-mingw" -G Ninja --toolchain "$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$stage" -DBUILD_SHARED_LIBS=OFF "$@" >&2
  cmake --build "$source/build-mingw" -j "$jobs" >&2
  cmake --install "$source/build-mingw" >&2
}

echo "mingw-libraries: building into $prefix (once; later runs reuse it)" >&2

once() {  # library name, then the command that builds it
  local name="$1"; shift
  [ -f "$stage/.built-$name" ] && return 0
  "$@"
  touch "$stage/.built-$name"
}

build_fmt() { cmake_build "$(fetch fmtlib "$fmt_version")" -DFMT_TEST=OFF -DFMT_DOC=OFF; }

# libdeflate 1.14 builds with make; only its static library is needed.
build_libdeflate() {
  deflate_source="$(fetch libdeflate "$deflate_version")"
  make -s -C "$deflate_source" -j "$jobs" CC=x86_64-w64-mingw32-gcc-posix AR=x86_64-w64-mingw32-ar \
  libdeflatestatic.lib >&2
  mkdir -p "$stage/lib/pkgconfig" "$stage/include"
  cp "$deflate_source/libdeflatestatic.lib" "$stage/lib/libdeflate.a"
  cp "$deflate_source/libdeflate.h" "$stage/include/"
  cat >"$stage/lib/pkgconfig/libdeflate.pc" <<PC
prefix=\${pcfiledir}/../..
Name: libdeflate
Description: Fast implementation of DEFLATE, zlib, and gzip
Version: ${deflate_version%%-*}
Libs: -L\${prefix}/lib -ldeflate
Cflags: -I\${prefix}/include
PC
}

# GoogleTest's sources as libgtest-dev ships them.
build_googletest() {
  cp -r /usr/src/googletest "$work/googletest"
  cmake_build "$work/googletest" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON
}

# libsodium: static, and its headers told so (no DLL imports). Debian's
# source has no configure script of its own: autoreconf makes it.
build_libsodium() {
  sodium_source="$(fetch libsodium "$sodium_version")"
  (cd "$sodium_source" && autoreconf -fi >&2 &&
  ./configure -q --host=x86_64-w64-mingw32 --prefix="$stage" --disable-shared --enable-static \
    CC=x86_64-w64-mingw32-gcc-posix AR=x86_64-w64-mingw32-ar RANLIB=x86_64-w64-mingw32-ranlib CFLAGS="-O2" >&2 &&
  make -s -j "$jobs" >&2 && make -s install >&2)
  sed -i -e 's/^Cflags: \(.*\)$/Cflags: \1 -DSODIUM_STATIC/' -e 's|^prefix=.*|prefix=${pcfiledir}/../..|' \
    "$stage/lib/pkgconfig/libsodium.pc"
}

# libcurl: Windows' own TLS (Schannel), HTTP and HTTPS only, nothing else.
build_curl() {
  cmake_build "$(fetch curl "$curl_version")" \
  -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DHTTP_ONLY=ON -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF \
  -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBPSL=OFF -DUSE_LIBIDN2=OFF -DUSE_NGHTTP2=OFF -DCURL_BROTLI=OFF \
  -DCURL_ZSTD=OFF -DCURL_ZLIB=OFF -DENABLE_MANUAL=OFF -DCURL_DISABLE_LDAP=ON -DCURL_DISABLE_LDAPS=ON \
  -DENABLE_UNIX_SOCKETS=OFF -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none
}

once fmt build_fmt
once libdeflate build_libdeflate
once googletest build_googletest
once libsodium build_libsodium
once curl build_curl

# Header-only libraries as Debian ships them, with their CMake package files.
mkdir -p "$stage/include" "$stage/share/cmake"
cp -r /usr/include/nlohmann "$stage/include/"
cp -r /usr/share/cmake/nlohmann_json "$stage/share/cmake/"
cp -r /usr/include/CLI "$stage/include/"
cp -r /usr/share/cmake/CLI11 "$stage/share/cmake/"

touch "$stage/.complete"
ln -sfn "$key" "$cache/current"
echo "$prefix"
