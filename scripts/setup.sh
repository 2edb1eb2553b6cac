#!/usr/bin/env bash
# Installs the Debian packages that building, testing and running the demo need, when missing.
set -euo pipefail

packages=(
  cmake g++ make pkg-config
  openjdk-17-jdk-headless
  libopenscenegraph-dev openscenegraph
  libgtest-dev libgmock-dev googletest libbenchmark-dev junit5
  xvfb xauth libgl1-mesa-dri x11-utils fonts-dejavu-core fonts-wqy-zenhei
  dpkg-dev maven libmaven-resources-plugin-java libmaven-compiler-plugin-java libsurefire-java
  libmaven-jar-plugin-java libmaven-install-plugin-java libmaven-source-plugin-java
  libmaven-javadoc-plugin-java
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
# Another apt-get or dpkg may hold the lock (a fresh machine's automatic updates): wait for it.
lock=(-o DPkg::Lock::Timeout=600)
"${as_root[@]}" apt-get "${lock[@]}" update -q
"${as_root[@]}" apt-get "${lock[@]}" install -y -q --no-install-recommends "${missing[@]}"
