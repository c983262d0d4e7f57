#!/usr/bin/env bash
# Installs what a fresh Debian machine lacks to build and test the project.
set -euo pipefail
packages=(cmake ninja-build g++ libgtest-dev libgmock-dev libbenchmark-dev
          default-jdk-headless g++-mingw-w64-i686 binutils-mingw-w64-i686 g++-mingw-w64-x86-64 wine64 valgrind python3 python3-dbf libsqlite3-dev
          libh2-java libhsqldb-java libderby-java libxerial-sqlite-jdbc-java locales
          libhikaricp-java libspring-jdbc-java libspring-transaction-java libslf4j-java libcommons-dbcp2-java
          libeclipselink-java libhibernate3-java libjavassist-java libopenjpa-java)
# The coverage-guided fuzz targets: clang with libFuzzer and the sanitizers' run-time.
packages+=(clang libclang-rt-14-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y "${missing[@]}"
fi

# 32-bit wine, which runs the 32-bit Windows DLLs and test programs (beside
# wine64, which makes the prefix): the i386 architecture first. Its
# recommends (graphics and sound drivers) are not used.
if ! dpkg-query -W -f='${Status}' wine32:i386 2>/dev/null | grep -q "install ok installed"; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  dpkg --print-foreign-architectures | grep -qx i386 || $SUDO dpkg --add-architecture i386
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends wine32:i386
fi
