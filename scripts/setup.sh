#!/usr/bin/env bash
# Installs the Debian packages that building, testing and running the demo need, when missing,
# and any further packages named as arguments (the benchmarks' Java 3D).
set -euo pipefail

packages=(
  cmake g++ make pkg-config clang-format git
  openjdk-17-jdk-headless
  libopenscenegraph-dev openscenegraph
  libgtest-dev libgmock-dev googletest libbenchmark-dev junit5
  xvfb xauth libgl1-mesa-dri x11-utils xdotool fonts-dejavu-core fonts-wqy-zenhei
  openjfx
  dpkg-dev lintian maven libmaven-resources-plugin-java libmaven-compiler-plugin-java libsurefire-java
  libmaven-jar-plugin-java libmaven-install-plugin-java libmaven-source-plugin-java
  libmaven-javadoc-plugin-java
  "$@"
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "setup: installing ${missing[*]}"
# sudo -n fails at once with a clear message where it would otherwise wait for a password.
as_root=(env DEBIAN_FRONTEND=noninteractive)
[ "$(id -u)" -ne 0 ] && as_root=(sudo -n "${as_root[@]}")
# Another apt-get or dpkg may hold the locks (a fresh machine's automatic updates): dpkg's lock is
# waited for; the package lists' lock, which apt-get update takes, by trying again for a while.
lock=(-o DPkg::Lock::Timeout=600)
for try in $(seq 60); do
  "${as_root[@]}" apt-get "${lock[@]}" update -q && break
  [ "$try" -eq 60 ] && exit 1
  echo "setup: apt-get update failed; trying again in 10 s"
  sleep 10
done
"${as_root[@]}" apt-get "${lock[@]}" install -y -q --no-install-recommends "${missing[@]}"
