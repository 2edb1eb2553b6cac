#!/usr/bin/env bash
# The programs that users of an installation write, each built and run as the README says.
#   consumers.sh install BUILD_DIR PREFIX      cmake --install into PREFIX, and what must be there
#   consumers.sh cmake PREFIX WORK             C++ through find_package(velkfeatures)
#   consumers.sh pkgconfig PREFIX WORK         C++ through pkg-config velkfeatures
#   consumers.sh java PREFIX WORK              Java with only the installed jar, no flags
#   consumers.sh maven PREFIX WORK             Maven: the artifact installed into a local
#                                              repository, a project depending on it
#   consumers.sh deb BUILD_DIR WORK            the Debian packages: built, unpacked, used
#   consumers.sh readme PREFIX WORK            the README's snippets, compiled and run (display)
# From the environment: JAVA, JAVAC, JAVA25 (a JDK 25 java, or empty), VELK_VERSION, VELK_LIBDIR
# (the libraries' folder below the prefix), NM (nm, for what the library exports); for readme
# also README and the scene host's SCENEHOST_JAR and SCENEHOST_LIBRARY.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
what=$1 where=$2 work=$3
version=${VELK_VERSION:?}
lib=${VELK_LIBDIR:?}
jar_name=velkfeatures-$version.jar

fail() { echo "consumers: $*" >&2; exit 1; }

# install_check PREFIX: the files an installation consists of.
install_check() {
  local prefix=$1 f
  for f in "$lib/libvelkfeatures.so.1" "$lib/libvelkfeatures.so" "$lib/jni/libvelkfeatures.so" \
           include/velkfeatures/point3D.h include/velkfeatures/handle.h include/velkfeatures/frameGate.h \
           include/velkfeatures/version.h include/velkfeatures/velkfeatures_export.h \
           "$lib/cmake/velkfeatures/velkfeaturesConfig.cmake" "$lib/pkgconfig/velkfeatures.pc" \
           "share/java/$jar_name" share/java/velkfeatures.jar \
           "share/maven-repo/zel/libvelk/velkfeatures/$version/velkfeatures-$version.pom" \
           "share/maven-repo/zel/libvelk/velkfeatures/$version/$jar_name" \
           "share/maven-repo/zel/libvelk/velkfeatures/$version/velkfeatures-$version-sources.jar" \
           "share/maven-repo/zel/libvelk/velkfeatures/$version/velkfeatures-$version-javadoc.jar"; do
    [ -e "$prefix/$f" ] || fail "$f was not installed into $prefix"
  done
  # Every kind that the library creates (its exported create natives) has an installed header
  # that declares its class: a kind left out of the list of installed headers fails here.
  local kinds kind
  kinds=$("${NM:-nm}" -D --defined-only "$prefix/$lib/libvelkfeatures.so.1" |
    sed -n 's/.* Java_zel_libvelk_features_\([A-Za-z0-9]*\)_native_1create.*/\1/p')
  [ -n "$kinds" ] || fail "no create native exported by $prefix/$lib/libvelkfeatures.so.1"
  for kind in $kinds; do
    grep -qs "^class VELKFEATURES_EXPORT $kind\b" "$prefix"/include/velkfeatures/*.h ||
      fail "no installed header in $prefix/include/velkfeatures declares the kind $kind"
  done
}

# run_java JAVA EXPECTED_LIBRARY ARGS...: runs the Java consumer; it must load EXPECTED_LIBRARY
# (a path or a prefix of one) and print no warning.
run_java() {
  local java=$1 expected=$2 out
  shift 2
  out=$("$java" "$@" zel.libvelk.consumer.Consumer "$version" 2>&1) || fail "java $* failed: $out"
  echo "$out"
  grep -q "^consumer: loaded $expected" <<<"$out" || fail "java $* did not load $expected"
  if grep -q WARNING <<<"$out"; then fail "java $* printed a warning"; fi
}

# java_consumer JAR EXPECTED_LIBRARY WORK: class path and module path, JDK 17 and JDK 25.
java_consumer() {
  local jar=$1 expected=$2 work=$3
  rm -rf "$work/classes"
  "$JAVAC" --release 17 -Werror -cp "$jar" -d "$work/classes" \
    "$here/java/zel/libvelk/consumer/Consumer.java"
  local module="in module zel.libvelk.features" unnamed="in the unnamed module"
  run_java "$JAVA" "$expected" -cp "$jar:$work/classes" | tee /dev/stderr | grep "$unnamed" >/dev/null
  run_java "$JAVA" "$expected" -p "$jar" --add-modules zel.libvelk.features -cp "$work/classes" |
    tee /dev/stderr | grep "$module" >/dev/null
  if [ -n "${JAVA25:-}" ]; then
    run_java "$JAVA25" "$expected" --enable-native-access=ALL-UNNAMED -cp "$jar:$work/classes" |
      tee /dev/stderr | grep "$unnamed" >/dev/null
    run_java "$JAVA25" "$expected" --enable-native-access=zel.libvelk.features -p "$jar" \
      --add-modules zel.libvelk.features -cp "$work/classes" | tee /dev/stderr | grep "$module" >/dev/null
  fi
}

cmake_consumer() {
  local prefix=$1 work=$2
  cmake -S "$here/consumer" -B "$work/cmake" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
  cmake --build "$work/cmake" >/dev/null
  LD_LIBRARY_PATH="$prefix/$lib${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" "$work/cmake/consumer" "$version"
}

# snippets README DIR: writes the code block after each "<!-- snippet: NAME -->" line to DIR/NAME.
snippets() {
  mkdir -p "$2"
  awk -v dir="$2" '
    /^<!-- snippet: [^ ]+ -->$/ { name = $3; next }
    inside && /^```/ { inside = 0; name = ""; next }
    name != "" && /^```/ { inside = 1; out = dir "/" name; printf "" > out; next }
    inside { print >> out }
  ' "$1"
}

rm -rf "$work"
mkdir -p "$work"
case $what in
  install)
    # A fresh prefix, so that nothing an earlier build installed stands in for a missing file.
    rm -rf "$work"
    cmake --install "$where" --prefix "$work" >/dev/null
    install_check "$work"
    echo "consumers: installed into $work"
    ;;
  cmake)
    cmake_consumer "$where" "$work"
    ;;
  pkgconfig)
    export PKG_CONFIG_PATH="$where/$lib/pkgconfig"
    [ "$(pkg-config --modversion velkfeatures)" = "$version" ] || fail "pkg-config version"
    # shellcheck disable=SC2046
    c++ -std=c++17 -Wall -Werror $(pkg-config --cflags velkfeatures) "$here/consumer/main.cpp" \
      -o "$work/consumer" $(pkg-config --libs velkfeatures)
    LD_LIBRARY_PATH="$where/$lib${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" "$work/consumer" "$version"
    ;;
  java)
    java_consumer "$where/share/java/velkfeatures.jar" "$where/$lib/libvelkfeatures.so" "$work"
    ;;
  maven)
    repo="$where/share/maven-repo/zel/libvelk/velkfeatures/$version"
    cat >"$work/settings.xml" <<XML
<settings>
  <localRepository>$work/m2</localRepository>
  <mirrors>
    <mirror><id>debian</id><mirrorOf>*</mirrorOf><url>file:///usr/share/maven-repo</url></mirror>
  </mirrors>
</settings>
XML
    mvn=(mvn -B -q -Dstyle.color=never -s "$work/settings.xml")
    "${mvn[@]}" org.apache.maven.plugins:maven-install-plugin:3.1.0:install-file \
      -DpomFile="$repo/velkfeatures-$version.pom" -Dfile="$repo/$jar_name" \
      -Dsources="$repo/velkfeatures-$version-sources.jar" \
      -Djavadoc="$repo/velkfeatures-$version-javadoc.jar"
    local_dir="$work/m2/zel/libvelk/velkfeatures/$version"
    for f in "$jar_name" "velkfeatures-$version-sources.jar" "velkfeatures-$version-javadoc.jar"; do
      [ -f "$local_dir/$f" ] || fail "$f is not in the local repository"
    done
    "${mvn[@]}" -f "$here/maven/pom.xml" -Dvelk.version="$version" -Dvelk.target="$work/target" package
    # The jar, copied into the repository, finds the library where it was installed.
    run_java "$JAVA" "$where/$lib/libvelkfeatures.so" -cp "$local_dir/$jar_name:$work/target/classes"
    ;;
  deb)
    (cd "$work" && cpack --config "$where/CPackConfig.cmake" -G DEB -B "$work/packages" >/dev/null)
    debs=("$work"/packages/*.deb)
    [ ${#debs[@]} -eq 3 ] || fail "expected three packages, found: ${debs[*]}"
    for deb in "${debs[@]}"; do
      echo "== $(dpkg-deb -f "$deb" Package) $(dpkg-deb -f "$deb" Version)" \
        "($(dpkg-deb -f "$deb" Architecture)), depends: $(dpkg-deb -f "$deb" Depends)"
      dpkg-deb -c "$deb" | awk '{ print "   " $6 $7 $8 }'
      dpkg -x "$deb" "$work/root"
    done
    install_check "$work/root/usr"
    # apt resolves the packages' dependencies from the archive (a simulation; nothing changes).
    apt-get install -s -q "${debs[@]}" >"$work/apt.log" 2>&1 ||
      { cat "$work/apt.log"; fail "apt-get cannot install the packages"; }
    # The unpacked jar finds the unpacked library beside it.
    java_consumer "$work/root/usr/share/java/velkfeatures.jar" "$work/root/usr/$lib/" "$work"
    cmake_consumer "$work/root/usr" "$work"
    # A C++ developer installs the library and -dev only, without the Java package.
    mkdir -p "$work/native/root"
    for deb in "${debs[@]}"; do
      [ "$(dpkg-deb -f "$deb" Package)" = libvelkfeatures-java ] || dpkg -x "$deb" "$work/native/root"
    done
    [ ! -e "$work/native/root/usr/share/java" ] || fail "the native packages hold Java files"
    cmake_consumer "$work/native/root/usr" "$work/native"
    ;;
  readme)
    snippets "${README:?}" "$work/snippets"
    for f in Readme.java CMakeLists.txt host.cpp render.inc; do
      [ -s "$work/snippets/$f" ] || fail "the README has no snippet $f"
    done
    # The Java snippet is the body of a main method, its imports above the class.
    mkdir -p "$work/java"
    { grep '^import ' "$work/snippets/Readme.java"
      echo 'public final class Readme { public static void main(String[] args) {'
      grep -v '^import ' "$work/snippets/Readme.java"
      echo '} }'; } >"$work/java/Readme.java"
    jar="$where/share/java/velkfeatures.jar"
    "$JAVAC" --release 17 -Werror -cp "$jar:${SCENEHOST_JAR:?}" -d "$work/classes" "$work/java/Readme.java"
    out=$("$JAVA" -cp "$jar:$SCENEHOST_JAR:$work/classes" \
      -Dzel.libvelk.scenehost.library="${SCENEHOST_LIBRARY:?}" Readme 2>&1) || fail "Readme.java: $out"
    [ -z "$out" ] || fail "Readme.java printed: $out"
    echo "readme: the Java snippet ran"
    cmake -S "$here/readme" -B "$work/cmake" -DSNIPPETS="$work/snippets" \
      -DCMAKE_PREFIX_PATH="$where" >/dev/null
    cmake --build "$work/cmake" >/dev/null
    LD_LIBRARY_PATH="$where/$lib${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" "$work/cmake/myhost"
    ;;
  *)
    fail "unknown consumer $what"
    ;;
esac
