#!/usr/bin/env bash
# The programs that users of an installation write, each built and run as the README says.
#   consumers.sh install BUILD_DIR PREFIX      cmake --install into PREFIX, and what must be there
#   consumers.sh cmake PREFIX WORK             C++ through find_package(velkfeatures)
#   consumers.sh pkgconfig PREFIX WORK         C++ through pkg-config velkfeatures
#   consumers.sh java PREFIX WORK              Java with only the installed jar, no flags
#   consumers.sh maven PREFIX WORK             Maven: the artifact installed into a local
#                                              repository, a project depending on it
#   consumers.sh deb BUILD_DIR WORK            the Debian packages: built, unpacked, used
#   consumers.sh lintian PACKAGES WORK         lintian on the packages in PACKAGES: no error,
#                                              no warning
#   consumers.sh packages PACKAGES WORK        what each package holds: copyright, changelog,
#                                              shlibs, trigger, stripped library, licences
#   consumers.sh reproducible BUILD_DIR WORK   a second build folder of the packaging targets
#                                              gives the same bytes as BUILD_DIR
#   consumers.sh readme PREFIX WORK            the README's snippets, compiled and run (display)
# From the environment: JAVA, JAVAC, JAVA25 (a JDK 25 java, or empty), VELK_VERSION, VELK_LIBDIR
# (the libraries' folder below the prefix), NM (nm, for what the library exports); for packages
# VELK_SOURCE (the source folder); for reproducible VELK_SOURCE, VELK_BUILD_TYPE and VELK_JOBS;
# for readme also README and the build's jars, FEATURES_JAR and SCENEHOST_JAR.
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
           "$lib/libvelkfeatures_serializers.so.1" "$lib/libvelkfeatures_serializers.so" \
           include/velkfeatures/point3D.h include/velkfeatures/handle.h include/velkfeatures/frameGate.h \
           include/velkfeatures/serializers.h include/velkfeatures/velkfeatures_serializers_export.h \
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
  # docs/installing.md's table of installed files names every installed header.
  local header
  for header in "$prefix"/include/velkfeatures/*.h; do
    grep -qF "\`$(basename "$header")\`" "${VELK_SOURCE:?}/docs/installing.md" ||
      fail "docs/installing.md's table of installed files does not name $(basename "$header")"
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
  local prefix=$1 work=$2 out found
  out=$(cmake -S "$here/consumer" -B "$work/cmake" -DCMAKE_PREFIX_PATH="$prefix" 2>&1) ||
    { echo "$out"; fail "cmake cannot configure the consumer"; }
  # find_package(velkfeatures) finds OpenSceneGraph once, and lists each library once.
  found=$(grep 'Found OpenSceneGraph' <<<"$out" || true)
  [ "$(grep -c . <<<"$found")" -eq 1 ] || fail "OpenSceneGraph is not reported once: $found"
  if tr ';' '\n' <<<"$found" | sed 's/ (found.*//' | sort | uniq -d | grep .; then
    fail "a library of OpenSceneGraph is listed twice: $found"
  fi
  cmake --build "$work/cmake" >/dev/null
  LD_LIBRARY_PATH="$prefix/$lib${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" "$work/cmake/consumer" "$version"
}

# md5sums_check ROOT PACKAGE: the unpacked package's md5sums names its own files, by the paths
# that dpkg installs them to, with their sums.
md5sums_check() {
  if grep -v '^[0-9a-f]\{32\}  usr/' "$1/DEBIAN/md5sums"; then
    fail "$2: md5sums names files outside the package"
  fi
  (cd "$1" && md5sum --quiet --strict -c DEBIAN/md5sums) || fail "$2: md5sums is wrong"
}

# packages_check PACKAGES WORK: looks inside each package for what it must hold.
packages_check() {
  local dir=$1 work=$2 deb pkg root control license
  license="${VELK_SOURCE:?}/LICENSE"
  for deb in "$dir"/*.deb; do
    pkg=$(dpkg-deb -f "$deb" Package)
    root="$work/$pkg"
    dpkg-deb -x "$deb" "$root"
    dpkg-deb -e "$deb" "$root/DEBIAN"
    md5sums_check "$root" "$pkg"
    local doc="$root/usr/share/doc/$pkg"
    # Each tool's output is taken whole before it is searched: grep -q would close the pipe early,
    # and under pipefail the writer's SIGPIPE would fail the check.
    local first
    first=$(head -1 "$doc/copyright")
    grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' <<<"$first" ||
      fail "$pkg: copyright is not in Debian's machine-readable format"
    grep -qx 'License: Apache-2.0' "$doc/copyright" || fail "$pkg: copyright names no Apache-2.0"
    first=$(gzip -dc "$doc/changelog.Debian.gz")
    grep -q "^libvelkfeatures ($(dpkg-deb -f "$deb" Version)) " <<<"${first%%$'\n'*}" ||
      fail "$pkg: changelog.Debian.gz does not start with this version"
    for script in preinst postinst prerm postrm; do
      [ ! -e "$root/DEBIAN/$script" ] || fail "$pkg has a maintainer script $script"
    done
    case $pkg in
      libvelkfeatures[0-9]*)
        local so name major=${version%%.*} minor dynamic sections id dbgsym
        minor=${version#*.}; minor=${minor%%.*}
        grep -qx 'activate-noawait ldconfig' "$root/DEBIAN/triggers" ||
          fail "$pkg: no ldconfig trigger"
        [ "$pkg" = "libvelkfeatures$major" ] || fail "$pkg is not named for the major version"
        dbgsym=$(ls "$dir/${pkg}-dbgsym_"*.ddeb) || fail "no ${pkg}-dbgsym package"
        dpkg-deb -x "$dbgsym" "$work/dbgsym"
        dpkg-deb -e "$dbgsym" "$work/dbgsym/DEBIAN"
        md5sums_check "$work/dbgsym" "${pkg}-dbgsym"
        # Every shared library of the package: in shlibs, its soname of the major version,
        # stripped, and its debugging information in the debug package under its build id.
        for name in libvelkfeatures libvelkfeatures_serializers; do
          so="$root/usr/$lib/$name.so.$version"
          [ -f "$so" ] || fail "$pkg holds no $name.so.$version"
          grep -qx "$name $major $pkg (>= $major.$minor.0)" "$root/DEBIAN/shlibs" ||
            fail "$pkg: shlibs has no line '$name $major $pkg (>= $major.$minor.0)'"
          dynamic=$(readelf -d "$so")
          sections=$(readelf -S "$so")
          grep -q "Library soname: \[$name.so.$major\]" <<<"$dynamic" ||
            fail "$pkg: the soname of $name does not follow the major version"
          if grep -E '\.symtab|\.debug_|\.comment' <<<"$sections"; then
            fail "$pkg: $name is not stripped"
          fi
          grep -q '\.gnu_debuglink' <<<"$sections" || fail "$pkg: $name has no debug link"
          id=$(readelf -n "$so" | sed -n 's/.*Build ID: //p')
          sections=$(readelf -S "$work/dbgsym/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug")
          grep -q '\.debug_info' <<<"$sections" ||
            fail "${pkg}-dbgsym holds no debugging information for $name ($id)"
        done
        ;;
      libvelkfeatures-dev)
        grep -qx 'prefix=/usr' "$root/usr/$lib/pkgconfig/velkfeatures.pc" ||
          fail "$pkg: velkfeatures.pc does not name the prefix /usr"
        ;;
      libvelkfeatures-java)
        local jar n=0
        while IFS= read -r jar; do
          rm -rf "$work/jar" && mkdir -p "$work/jar"
          (cd "$work/jar" && "${JAVAC%/*}/jar" --extract --file "$jar" META-INF/LICENSE)
          cmp -s "$work/jar/META-INF/LICENSE" "$license" ||
            fail "$pkg: ${jar#"$root"} has no META-INF/LICENSE, or another one"
          n=$((n + 1))
        done < <(find "$root" -name '*.jar' -type f)
        [ "$n" -eq 3 ] || fail "$pkg: found $n jars, not the jar, its sources and its javadoc"
        local pom="$root/usr/share/maven-repo/zel/libvelk/velkfeatures/$version"
        grep -q '<name>Apache-2.0</name>' "$pom/velkfeatures-$version.pom" ||
          fail "$pkg: the POM names no licence"
        ;;
    esac
    echo "packages: $pkg holds its copyright, changelog and what its kind needs"
  done
}

# quiet_mvn ARGS...: mvn, which must succeed and print no warning.
quiet_mvn() {
  local out
  out=$(mvn "$@" 2>&1) || { echo "$out"; fail "mvn $* failed"; }
  if grep -E '^\[WARNING\]|WARN' <<<"$out"; then fail "mvn $* printed warnings"; fi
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

# java_snippet NAME CLASSPATH [JAVA_ARGS...]: the Java snippet NAME.java is the body of the main
# method of class NAME, its imports above the class; compiled and run with the class path of the
# page, it must print nothing.
java_snippet() {
  local name=$1 cp=$2 out
  shift 2
  mkdir -p "$work/java/$name"
  { grep '^import ' "$work/snippets/$name.java"
    echo "public final class $name { public static void main(String[] args) {"
    grep -v '^import ' "$work/snippets/$name.java"
    echo '} }'; } >"$work/java/$name/$name.java"
  (cd "$work/java/$name" && "$JAVAC" --release 17 -Werror -cp "$cp" "$name.java")
  out=$(cd "$work/java/$name" && "$JAVA" "$@" -cp "$cp:." "$name" 2>&1) || fail "$name.java: $out"
  [ -z "$out" ] || fail "$name.java printed: $out"
  echo "readme: the Java snippet $name.java ran"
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
    # Plain paths: the prefix itself, no pkgconfig/../../..
    [ "$(pkg-config --variable=includedir velkfeatures)" = "$where/include" ] ||
      fail "pkg-config includedir: $(pkg-config --variable=includedir velkfeatures)"
    [ "$(pkg-config --variable=libdir velkfeatures)" = "$where/$lib" ] ||
      fail "pkg-config libdir: $(pkg-config --variable=libdir velkfeatures)"
    if pkg-config --cflags --libs velkfeatures | grep -F '/../'; then fail "pkg-config paths with /../"; fi
    # shellcheck disable=SC2046
    c++ -std=c++17 -Wall -Werror $(pkg-config --cflags velkfeatures) "$here/consumer/main.cpp" \
      -o "$work/consumer" $(pkg-config --libs velkfeatures) -lvelkfeatures_serializers
    LD_LIBRARY_PATH="$where/$lib${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" "$work/consumer" "$version"
    ;;
  java)
    java_consumer "$where/share/java/velkfeatures.jar" "$where/$lib/libvelkfeatures.so" "$work"
    ;;
  maven)
    repo="$where/share/maven-repo/zel/libvelk/velkfeatures/$version"
    # The settings.xml of docs/installing.md, as a user copies it; Maven must print no warning.
    snippets "${VELK_SOURCE:?}/docs/installing.md" "$work/snippets"
    [ -s "$work/snippets/settings.xml" ] || fail "docs/installing.md has no settings.xml"
    mvn=(quiet_mvn -B -Dstyle.color=never -s "$work/snippets/settings.xml"
      -Dmaven.repo.local="$work/m2")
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
    # The snippets of the README and of the pages it links; each is built and run as its page says.
    for page in "${README:?}" "${README%/*}"/docs/*.md; do snippets "$page" "$work/snippets"; done
    for f in Readme.java Cloud.java HostExample.java CMakeLists.txt host.cpp render.inc settings.xml; do
      [ -s "$work/snippets/$f" ] || fail "the README and docs/ have no snippet $f"
    done
    jar="$where/share/java/velkfeatures.jar"
    # Readme.java and Cloud.java: with the installed jar alone. HostExample.java: with the build's two jars.
    java_snippet Readme "$jar"
    java_snippet Cloud "$jar"
    java_snippet HostExample "${FEATURES_JAR:?}:${SCENEHOST_JAR:?}"
    cmake -S "$here/readme" -B "$work/cmake" -DSNIPPETS="$work/snippets" \
      -DCMAKE_PREFIX_PATH="$where" >/dev/null
    cmake --build "$work/cmake" >/dev/null
    LD_LIBRARY_PATH="$where/$lib${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" "$work/cmake/myhost"
    ;;
  lintian)
    debs=("$where"/*.deb)
    [ ${#debs[@]} -eq 3 ] || fail "expected three packages in $where, found: ${debs[*]}"
    # Errors and warnings fail; the info tags that remain are printed.
    out=$(lintian --tag-display-limit 0 --info --display-info "${debs[@]}" 2>&1 |
      grep -v '^running with root privileges' || true)
    echo "$out"
    if grep -q '^[EW]: ' <<<"$out"; then fail "lintian reports errors or warnings"; fi
    ;;
  packages)
    packages_check "$where" "$work"
    ;;
  reproducible)
    # The same commit built in a second folder, later: the library alone, no tests.
    second="$work/build"
    cmake -S "${VELK_SOURCE:?}" -B "$second" -DCMAKE_BUILD_TYPE="${VELK_BUILD_TYPE:?}" \
      -DVELK_BUILD_TESTS=OFF -DVELK_BUILD_EXAMPLES=OFF -DVELK_BUILD_BENCHMARKS=OFF >/dev/null
    cmake --build "$second" -j "${VELK_JOBS:-2}" >/dev/null
    for build in "$where" "$second"; do
      name=$([ "$build" = "$where" ] && echo first || echo second)
      (cd "$work" && cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/$name" >/dev/null)
    done
    compared=0
    for f in "$work"/first/*.deb "$work"/first/*.ddeb; do
      other="$work/second/${f##*/}"
      [ -f "$other" ] || fail "the second build made no ${f##*/}"
      cmp "$f" "$other" || fail "${f##*/} differs between the two builds"
      compared=$((compared + 1))
    done
    for f in "velkfeatures-$version-sources.jar" "velkfeatures-$version-javadoc.jar"; do
      cmp "$where/$f" "$second/$f" || fail "$f differs between the two builds"
      compared=$((compared + 1))
    done
    [ "$compared" -eq 6 ] || fail "compared $compared files, not the four packages and two jars"
    # No path of either build folder in what is installed.
    for f in "$work"/first/*.deb; do dpkg -x "$f" "$work/root"; done
    if grep -rlF -e "$where" -e "$second" "$work/root"; then
      fail "an installed file names a build folder"
    fi
    echo "reproducible: the four packages and the sources and javadoc jars are byte-identical"
    ;;
  *)
    fail "unknown consumer $what"
    ;;
esac
