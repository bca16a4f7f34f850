#!/usr/bin/env bash
# Builds the third-party libraries of the Windows build (MinGW-w64, static)
# from Debian's own source packages into a prefix outside the tree, one prefix
# per compiler, and points the "current" link of the cache at it. Each library
# is built once for its package version and its recipe below: a later run
# rebuilds only a library whose version or recipe changed, and otherwise only
# prints the prefix. Debian ships only zlib built for MinGW-w64.
#   ./scripts/helpers/mingw-libraries.sh        prints the prefix on standard output
# CORVANE_MINGW_CACHE moves the cache (default /var/cache/corvane-mingw, or
# ~/.cache/corvane-mingw where that can't be written).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
tree="$(dirname "$(dirname "$here")")"

cache="${CORVANE_MINGW_CACHE:-/var/cache/corvane-mingw}"
if ! mkdir -p "$cache" 2>/dev/null || [ ! -w "$cache" ]; then
  cache="${XDG_CACHE_HOME:-$HOME/.cache}/corvane-mingw"
  mkdir -p "$cache"
fi

version_of() { dpkg-query -W -f='${Version}' "$1"; }
# Each library's source package is fetched at the version of the binary
# package installed here.
curl_version="$(version_of libcurl4-openssl-dev)"
sodium_version="$(version_of libsodium-dev)"
deflate_version="$(version_of libdeflate-dev)"
fmt_version="$(version_of libfmt-dev)"
gtest_version="$(version_of libgtest-dev)"
sqlite_version="$(version_of libsqlite3-dev)"
httplib_version="$(version_of libcpp-httplib-dev)"
source_version_of() { dpkg-query -W -f='${source:Version}' "$1"; }
png_version="$(source_version_of libpng-dev)"
zip_version="$(source_version_of libzip-dev)"
headers_version="json-$(version_of nlohmann-json3-dev)_cli11-$(version_of libcli11-dev)"
compiler_version="$(version_of g++-mingw-w64-x86-64-posix)"
key="gcc-${compiler_version//[^A-Za-z0-9._-]/_}"
prefix="$cache/$key"
stage="$prefix"
jobs="${CORVANE_MINGW_JOBS:-2}"
toolchain="$tree/cmake/mingw-w64-x86_64.toolchain.cmake"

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

# SQLite as its single-file amalgamation, made from Debian's source by its own
# configure for this machine (the file is the same for every system; making it
# needs tclsh), then compiled for Windows. The devserver's store is all it serves.
build_sqlite() {
  sqlite_source="$(fetch sqlite3 "$sqlite_version")"
  (cd "$sqlite_source" && ./configure -q >&2 && make -s sqlite3.c >&2)
  mkdir -p "$stage/lib/pkgconfig" "$stage/include"
  x86_64-w64-mingw32-gcc-posix -O2 -DSQLITE_THREADSAFE=1 -DSQLITE_OMIT_LOAD_EXTENSION \
    -c "$sqlite_source/sqlite3.c" -o "$work/sqlite3.o"
  rm -f "$stage/lib/libsqlite3.a"
  x86_64-w64-mingw32-ar rcs "$stage/lib/libsqlite3.a" "$work/sqlite3.o"
  cp "$sqlite_source/sqlite3.h" "$sqlite_source/sqlite3ext.h" "$stage/include/"
}

# cpp-httplib as upstream ships it, one header (Debian's binary package splits
# it into a shared library). Windows' sockets come from ws2_32; no TLS.
build_httplib() {
  httplib_source="$(fetch cpp-httplib "$httplib_version")"
  mkdir -p "$stage/lib/pkgconfig" "$stage/include"
  cp "$httplib_source/httplib.h" "$stage/include/"
  cat >"$stage/lib/pkgconfig/cpp-httplib.pc" <<PC
prefix=\${pcfiledir}/../..
Name: cpp-httplib
Description: A C++ header-only HTTP/HTTPS server and client library
Version: ${httplib_version%%+*}
Libs: -lws2_32
Cflags: -I\${prefix}/include
PC
}

# Header-only libraries as Debian ships them, with their CMake package files.
build_headers() {
  mkdir -p "$stage/include" "$stage/share/cmake"
  cp -r /usr/include/nlohmann /usr/include/CLI "$stage/include/"
  cp -r /usr/share/cmake/nlohmann_json /usr/share/cmake/CLI11 "$stage/share/cmake/"
}

# A source package at the version installed here or, where the archive no
# longer serves that version (a security update replaced it), the newest of
# the same upstream version that it does serve.
fetch_or_update() {  # source package, version: unpacks it and prints its folder
  local version
  for version in "$2" $(apt-cache showsrc --only-source "$1" | sed -n 's/^Version: //p' | grep -F "${2%%-*}-" | sort -Vr); do
    if (cd "$work" && apt-get source -qq --download-only --only-source "$1=$version" >&2); then
      fetch "$1" "$version"
      return
    fi
  done
  return 1
}

# libpng for the tray's pictures: the static library alone, on the zlib
# Debian builds for MinGW-w64.
build_libpng() {
  cmake_build "$(fetch_or_update libpng1.6 "$png_version")" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
  -DPNG_EXECUTABLES=OFF -DSKIP_INSTALL_PROGRAMS=ON
}

# libzip for the support zip: deflate only (zlib), no encryption, no tools.
# Its headers are told it is static (no DLL imports), and its .pc file names
# zlib and the system library its random numbers come from.
build_libzip() {
  cmake_build "$(fetch_or_update libzip "$zip_version")" -DENABLE_COMMONCRYPTO=OFF -DENABLE_GNUTLS=OFF \
  -DENABLE_MBEDTLS=OFF -DENABLE_OPENSSL=OFF -DENABLE_WINDOWS_CRYPTO=OFF -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF \
  -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF
  cat >"$stage/lib/pkgconfig/libzip.pc" <<PC
prefix=\${pcfiledir}/../..
Name: libzip
Description: library for handling zip archives
Version: ${zip_version%%-*}
Libs: -L\${prefix}/lib -lzip -lz -ladvapi32 -lbcrypt
Cflags: -I\${prefix}/include -DZIP_STATIC
PC
}

# A library is built when its marker doesn't name its version and recipe.
libraries=(fmt:"$fmt_version" libdeflate:"$deflate_version" googletest:"$gtest_version"
           libsodium:"$sodium_version" curl:"$curl_version" sqlite:"$sqlite_version" httplib:"$httplib_version"
           headers:"$headers_version" libpng:"$png_version" libzip:"$zip_version")
stamp_of() {  # library name, version
  echo "$2 $(declare -f "build_$1" | sha256sum | cut -c1-12)"
}
is_built() {  # library name, version
  [ -f "$stage/.built-$1" ] && [ "$(cat "$stage/.built-$1")" = "$(stamp_of "$1" "$2")" ]
}
all_built() {
  local entry
  for entry in "${libraries[@]}"; do is_built "${entry%%:*}" "${entry#*:}" || return 1; done
}

if ! all_built; then
  mkdir -p "$stage"
  # One builder at a time; a second waits and then finds the work done.
  exec 8>"$prefix.lock"
  flock 8
fi
if ! all_built; then
  as_root=()
  if [ "$(id -u)" -ne 0 ]; then as_root=(sudo); fi
  # apt-get source needs deb-src entries for the archive the binaries came from.
  if ! apt-get indextargets --format '$(CREATED_BY)' 2>/dev/null | grep -q '^Sources$'; then
    echo "mingw-libraries: adding deb-src entries for Debian's archive" >&2
    sed -e 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources |
      "${as_root[@]}" tee /etc/apt/sources.list.d/corvane-deb-src.sources >/dev/null
    "${as_root[@]}" apt-get -o DPkg::Lock::Timeout=900 update -qq
  fi
  export CORVANE_MINGW_PREFIX="$stage"
  # The libraries build side by side: their configure steps and downloads use
  # one core each, so together they keep every core busy (on two cores shared
  # with other builds, 12 minutes instead of 26 one after the other). Each
  # one's messages go to a log of its own, shown when it fails.
  builders=() names=()
  for entry in "${libraries[@]}"; do
    name="${entry%%:*}" version="${entry#*:}"
    is_built "$name" "$version" && continue
    echo "mingw-libraries: building $name $version into $prefix (once; later runs reuse it)" >&2
    (
      exec 2>"$cache/build-$name.log" >&2
      work="$(mktemp -d "$cache/build.XXXXXX")"
      trap 'rm -rf "$work"' EXIT
      "build_$name"
      stamp_of "$name" "$version" >"$stage/.built-$name"
    ) &
    builders+=("$!") names+=("$name")
  done
  failed=()
  for i in "${!builders[@]}"; do
    if wait "${builders[$i]}"; then
      rm -f "$cache/build-${names[$i]}.log"
    else
      failed+=("${names[$i]}")
    fi
  done
  if [ ${#failed[@]} -gt 0 ]; then
    for name in "${failed[@]}"; do
      tail -n 40 "$cache/build-$name.log" >&2
      echo "mingw-libraries: building $name failed (its messages: $cache/build-$name.log)" >&2
    done
    exit 1
  fi
fi

ln -sfn "$key" "$cache/current"
echo "$prefix"
