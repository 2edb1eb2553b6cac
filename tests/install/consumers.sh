#!/usr/bin/env bash
# The programs that users of an installation write, each built and run as the README says.
#   consumers.sh install BUILD_DIR PREFIX      cmake --install into PREFIX, and what must be there
#   consumers.sh cmake PREFIX WORK             C++ through find_package(velkfeatures), the scene
#                                              host's target velkfeatures::scenehost too
#   consumers.sh pkgconfig PREFIX WORK         C++ through pkg-config velkfeatures, velkscenehost
#   consumers.sh java PREFIX WORK              Java with only the installed jars, no flags
#   consumers.sh maven PREFIX WORK             Maven: the artifacts installed into a local
#                                              repository, a project depending on them
#   consumers.sh deb BUILD_DIR WORK            the Debian packages: built, unpacked, used
#   consumers.sh lintian PACKAGES WORK         lintian on the packages in PACKAGES, the debug
#                                              packages too: no error, no warning
#   consumers.sh packages PACKAGES WORK        what each package holds: copyright, changelog,
#                                              shlibs, trigger, stripped library, licences, modes
#   consumers.sh reproducible BUILD_DIR WORK   a second build of the packaging targets, from a
#                                              copy of the sources made, built and packaged
#                                              under umask 077, gives the same bytes as
#                                              BUILD_DIR packaged under umask 022
#   consumers.sh other_user PACKAGES WORK      the packages that umask 077 made, installed by
#                                              dpkg into a scratch root and used by a user that
#                                              is not root (needs root, else skipped: 77)
#   consumers.sh two_majors BUILD_DIR WORK     a build of the next major version from a copy of the
#                                              sources: its runtime packages install beside
#                                              those of BUILD_DIR, and each program loads its own
#   consumers.sh viewer PACKAGES WORK          from the packages alone, a Java program opens the
#                                              scene host's window on a private Xvfb, which
#                                              xdotool drives: a drag turns the scene, a click
#                                              picks, Escape closes it (skipped, 77, while the
#                                              scene host has no window that returns at once)
#   consumers.sh readme PREFIX WORK            the README's snippets, compiled and run (display)
# From the environment: JAVA, JAVAC, JAVA25 (a JDK 25 java, or empty), VELK_VERSION, VELK_LIBDIR
# (the libraries' folder below the prefix), NM (nm, for what the library exports); for packages
# VELK_SOURCE (the source folder); for reproducible and two_majors VELK_SOURCE, VELK_BUILD_TYPE,
# VELK_JOBS and VELK_SOURCE_DATE_EPOCH (the time the build dates its files by); for readme also
# README and the build's jars, FEATURES_JAR and SCENEHOST_JAR.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
what=$1 where=$2 work=$3
version=${VELK_VERSION:?}
lib=${VELK_LIBDIR:?}
jar_name=velkfeatures-$version.jar
host_jar_name=velkscenehost-$version.jar

fail() { echo "consumers: $*" >&2; exit 1; }

# mode_ok MODE PATH: the mode (as ls prints it) that PATH may have in an installation or a
# package, whatever the umask it was made under: folders 0755, every file 0644 (the shared
# libraries too, as Debian ships them and docs/installing.md says); links any.
mode_ok() {
  case $1 in
    l*) return 0 ;;
    drwxr-xr-x) return 0 ;;
    -rw-r--r--) return 0 ;;
    *) return 1 ;;
  esac
}

# modes_check PREFIX: every folder and file below PREFIX has a mode that mode_ok takes.
modes_check() {
  local mode path bad=0
  while read -r mode path; do
    if ! mode_ok "$mode" "$path"; then
      echo "consumers: $path has mode $mode" >&2
      bad=1
    fi
  done < <(find "$1" -mindepth 1 -printf '%M %p\n')
  [ "$bad" -eq 0 ] || fail "files or folders below $1 have modes that other users cannot use"
}

# install_check PREFIX: the files an installation consists of.
install_check() {
  local prefix=$1 f
  for f in "$lib/libvelkfeatures.so.${version%%.*}" "$lib/libvelkfeatures.so" "$lib/jni/libvelkfeatures.so" \
           "$lib/libvelkfeatures_serializers.so.${version%%.*}" "$lib/libvelkfeatures_serializers.so" \
           include/velkfeatures/point3D.h include/velkfeatures/handle.h include/velkfeatures/frameGate.h \
           include/velkfeatures/serializers.h include/velkfeatures/velkfeatures_serializers_export.h \
           include/velkfeatures/version.h include/velkfeatures/velkfeatures_export.h \
           "$lib/cmake/velkfeatures/velkfeaturesConfig.cmake" "$lib/pkgconfig/velkfeatures.pc" \
           "share/java/$jar_name" share/java/velkfeatures.jar \
           "share/maven-repo/zel/libvelk/velkfeatures/$version/velkfeatures-$version.pom" \
           "share/maven-repo/zel/libvelk/velkfeatures/$version/$jar_name" \
           "share/maven-repo/zel/libvelk/velkfeatures/$version/velkfeatures-$version-sources.jar" \
           "share/maven-repo/zel/libvelk/velkfeatures/$version/velkfeatures-$version-javadoc.jar" \
           "$lib/libvelkscenehost.so.${version%%.*}" "$lib/libvelkscenehost.so" "$lib/jni/libvelkscenehost.so" \
           include/velkscenehost/SceneHost.h "$lib/cmake/velkfeatures/velkfeaturesScenehostTargets.cmake" \
           "$lib/pkgconfig/velkscenehost.pc" "share/java/$host_jar_name" share/java/velkscenehost.jar \
           "share/maven-repo/zel/libvelk/velkscenehost/$version/velkscenehost-$version.pom" \
           "share/maven-repo/zel/libvelk/velkscenehost/$version/$host_jar_name" \
           "share/maven-repo/zel/libvelk/velkscenehost/$version/velkscenehost-$version-sources.jar" \
           "share/maven-repo/zel/libvelk/velkscenehost/$version/velkscenehost-$version-javadoc.jar" \
           "$lib/libvelkreaders.so.${version%%.*}" "$lib/libvelkreaders.so" "$lib/jni/libvelkreaders.so" \
           include/velkreaders/pointCloudFiles.h include/velkreaders/velkreaders_export.h \
           "$lib/cmake/velkfeatures/velkfeaturesReadersTargets.cmake" "$lib/pkgconfig/velkreaders.pc" \
           "share/java/velkreaders-$version.jar" share/java/velkreaders.jar \
           "share/maven-repo/zel/libvelk/velkreaders/$version/velkreaders-$version.pom" \
           "share/maven-repo/zel/libvelk/velkreaders/$version/velkreaders-$version.jar" \
           "share/maven-repo/zel/libvelk/velkreaders/$version/velkreaders-$version-sources.jar" \
           "share/maven-repo/zel/libvelk/velkreaders/$version/velkreaders-$version-javadoc.jar" \
           share/doc/libvelkreaders-java/examples/torus-knot.ply; do
    [ -e "$prefix/$f" ] || fail "$f was not installed into $prefix"
  done
  modes_check "$prefix"
  # Every kind that the library creates (its exported create natives) has an installed header
  # that declares its class: a kind left out of the list of installed headers fails here.
  local kinds kind
  kinds=$("${NM:-nm}" -D --defined-only "$prefix/$lib/libvelkfeatures.so.${version%%.*}" |
    sed -n 's/.* Java_zel_libvelk_features_\([A-Za-z0-9]*\)_native_1create.*/\1/p')
  [ -n "$kinds" ] || fail "no create native exported by $prefix/$lib/libvelkfeatures.so.${version%%.*}"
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

# cmake_consumer PREFIX WORK [SCENEHOST]: the C++ consumer through find_package, and with
# SCENEHOST=ON the scene host's consumer too; both run against PREFIX's libraries.
cmake_consumer() {
  local prefix=$1 work=$2 scenehost=${3:-OFF} out found
  out=$(cmake -S "$here/consumer" -B "$work/cmake" -DCMAKE_PREFIX_PATH="$prefix" \
    -DWITH_SCENEHOST="$scenehost" -DVELK_MAJOR="${version%%.*}" 2>&1) ||
    { echo "$out"; fail "cmake cannot configure the consumer"; }
  # find_package(velkfeatures) finds OpenSceneGraph once, and lists each library once.
  found=$(grep 'Found OpenSceneGraph' <<<"$out" || true)
  [ "$(grep -c . <<<"$found")" -eq 1 ] || fail "OpenSceneGraph is not reported once: $found"
  if tr ';' '\n' <<<"$found" | sed 's/ (found.*//' | sort | uniq -d | grep .; then
    fail "a library of OpenSceneGraph is listed twice: $found"
  fi
  cmake --build "$work/cmake" >/dev/null
  LD_LIBRARY_PATH="$prefix/$lib${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" "$work/cmake/consumer" "$version"
  if [ "$scenehost" = ON ]; then
    LD_LIBRARY_PATH="$prefix/$lib${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" "$work/cmake/host_consumer"
  fi
}

# companion_java_consumer CLASS LABEL LIBRARY FEATURES_JAR JAR EXPECTED_PREFIX WORK: the Java
# consumer zel.libvelk.consumer.CLASS of a jar beside the features' (the scene host's, the
# readers'), with the two jars alone; printing "LABEL: loaded <file>" for each library it loaded,
# it must load libvelkfeatures and LIBRARY from EXPECTED_PREFIX (a path or the start of one) and
# print no warning.
companion_java_consumer() {
  local class=$1 label=$2 library=$3 features=$4 jar=$5 expected=$6 work=$7 out name
  rm -rf "$work/$class-classes"
  "$JAVAC" --release 17 -Werror -cp "$features:$jar" -d "$work/$class-classes" \
    "$here/java/zel/libvelk/consumer/$class.java"
  out=$("$JAVA" -cp "$features:$jar:$work/$class-classes" "zel.libvelk.consumer.$class" 2>&1) ||
    fail "the Java consumer $class failed: $out"
  echo "$out"
  for name in libvelkfeatures "$library"; do
    grep -qE "^$label: loaded $expected(.*/)?$name\.so" <<<"$out" ||
      fail "the Java consumer $class did not load $name from $expected"
  done
  if grep -q WARNING <<<"$out"; then fail "the Java consumer $class printed a warning"; fi
}

# mixed_host FEATURES_JAR SCENEHOST_JAR EXPECTED WORK [JAVA_OPTION...]: the scene host's Java
# consumer with jars or libraries of two majors: making a host fails with an UnsatisfiedLinkError
# whose message matches EXPECTED (an extended regular expression), and nothing is drawn.
mixed_host() {
  local features=$1 host=$2 expected=$3 work=$4 out
  shift 4
  rm -rf "$work/mixed-classes"
  "$JAVAC" --release 17 -Werror -cp "$features:$host" -d "$work/mixed-classes" \
    "$here/java/zel/libvelk/consumer/HostConsumer.java"
  if out=$("$JAVA" "$@" -cp "$features:$host:$work/mixed-classes" zel.libvelk.consumer.HostConsumer 2>&1); then
    fail "the scene host drew with $features and $host $*: $out"
  fi
  echo "$out"
  grep -qE "UnsatisfiedLinkError: .*$expected" <<<"$out" ||
    fail "the scene host with $features and $host $* did not refuse as expected ($expected): $out"
}

# host_java_consumer FEATURES_JAR SCENEHOST_JAR EXPECTED_PREFIX WORK: the scene host's.
host_java_consumer() { companion_java_consumer HostConsumer "host consumer" libvelkscenehost "$@"; }

# readers_java_consumer FEATURES_JAR READERS_JAR EXPECTED_PREFIX WORK: the point-cloud files'.
readers_java_consumer() { companion_java_consumer ReadersConsumer "readers consumer" libvelkreaders "$@"; }

# md5sums_check ROOT PACKAGE: the unpacked package's md5sums names its own files, by the paths
# that dpkg installs them to, with their sums.
md5sums_check() {
  if grep -v '^[0-9a-f]\{32\}  usr/' "$1/DEBIAN/md5sums"; then
    fail "$2: md5sums names files outside the package"
  fi
  (cd "$1" && md5sum --quiet --strict -c DEBIAN/md5sums) || fail "$2: md5sums is wrong"
}

# depends_check DEB PACKAGE: every dependency on a package of this project is bound to this
# major version, as this version exactly or as (>= major.minor.0) with (<< major+1): the packages
# of another major never satisfy it, so that no program gets two copies of the library.
depends_check() {
  local depends dep name bound
  local -A bounds=()
  depends=$(dpkg-deb -f "$1" Depends)
  while IFS= read -r dep; do
    [[ $dep =~ ^(libvelk[a-z0-9_.+-]*)( \((.*)\))?$ ]] || continue
    bounds[${BASH_REMATCH[1]}]+="${BASH_REMATCH[3]}"$'\n'
  done < <(tr ',' '\n' <<<"$depends" | sed 's/^ *//; s/ *$//')
  for name in "${!bounds[@]}"; do
    bound=${bounds[$name]}
    grep -qxF "= $(dpkg-deb -f "$1" Version)" <<<"$bound" ||
      { grep -qxF ">= ${version%%.*}.$(cut -d. -f2 <<<"$version").0" <<<"$bound" &&
        grep -qxF "<< $((${version%%.*} + 1))" <<<"$bound"; } ||
      fail "$2: its dependency on $name is not bound to major ${version%%.*}: Depends: $depends"
  done
  echo "packages: $2 depends on its siblings of major ${version%%.*} only: Depends: $depends"
}

# packages_check PACKAGES WORK: looks inside each package for what it must hold.
packages_check() {
  local dir=$1 work=$2 deb pkg root control license kinds kind mode path
  license="${VELK_SOURCE:?}/LICENSE"
  # The kinds of feature that the library creates (its exported create natives): every
  # package's description names each.
  dpkg-deb -x "$dir/libvelkfeatures${version%%.*}_"*.deb "$work/kinds"
  kinds=$("${NM:-nm}" -D --defined-only "$work/kinds/usr/$lib/libvelkfeatures.so.$version" |
    sed -n 's/.* Java_zel_libvelk_features_\([A-Za-z0-9]*\)_native_1create.*/\1/p')
  [ -n "$kinds" ] || fail "no create native exported by libvelkfeatures.so.$version"
  for deb in "$dir"/*.deb "$dir"/*.ddeb; do
    pkg=$(dpkg-deb -f "$deb" Package)
    root="$work/$pkg"
    dpkg-deb -x "$deb" "$root"
    dpkg-deb -e "$deb" "$root/DEBIAN"
    md5sums_check "$root" "$pkg"
    # Every mode as the package holds it, whatever the umask it was built under.
    while read -r mode path; do
      mode_ok "$mode" "$path" || fail "$pkg: $path has mode $mode"
    done < <(dpkg-deb -c "$deb" | awk '{ print $1, $6 }')
    local doc="$root/usr/share/doc/$pkg"
    case $pkg in
      *-dbgsym)
        # A debug package's documentation is its package's, by a link, as dh_installdocs makes.
        [ "$(readlink "$doc")" = "${pkg%-dbgsym}" ] ||
          fail "$pkg: /usr/share/doc/$pkg is not a link to ${pkg%-dbgsym}"
        depends_check "$deb" "$pkg"
        if find "$root/usr" -type f ! -path '*/usr/lib/debug/.build-id/*.debug' | grep .; then
          fail "$pkg holds files other than debugging information"
        fi
        echo "packages: $pkg holds debugging information only, 0644, and links its documentation"
        continue
        ;;
    esac
    depends_check "$deb" "$pkg"
    local description
    description=$(dpkg-deb -f "$deb" Description)
    for kind in $kinds; do
      grep -qw "$kind" <<<"$description" || fail "$pkg: the description does not name the kind $kind"
    done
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
    local major=${version%%.*} names=""
    case $pkg in
      libvelkfeatures[0-9]*) names="libvelkfeatures libvelkfeatures_serializers" ;;
      libvelkscenehost[0-9]*) names=libvelkscenehost ;;
      libvelkreaders[0-9]*) names=libvelkreaders ;;
    esac
    case $pkg in
      libvelkfeatures[0-9]* | libvelkscenehost[0-9]* | libvelkreaders[0-9]*)
        local so name minor dynamic sections id dbgsym
        minor=${version#*.}; minor=${minor%%.*}
        grep -qx 'activate-noawait ldconfig' "$root/DEBIAN/triggers" ||
          fail "$pkg: no ldconfig trigger"
        [ "$pkg" = "${names%% *}$major" ] || fail "$pkg is not named for the major version"
        # Only what the sonames need: no unversioned name, which would keep a second major out.
        if find "$root" -name '*.so' | grep .; then
          fail "$pkg holds an unversioned name of a library: it cannot be installed beside another major"
        fi
        dbgsym=$(ls "$dir/${pkg}-dbgsym_"*.ddeb) || fail "no ${pkg}-dbgsym package"
        rm -rf "$work/dbgsym"
        dpkg-deb -x "$dbgsym" "$work/dbgsym"
        # Every shared library of the package: in shlibs, its soname of the major version,
        # stripped, and its debugging information in the debug package under its build id.
        for name in $names; do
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
      libvelkfeatures-dev | libvelkscenehost-dev | libvelkreaders-dev)
        local pc=${pkg#lib}
        pc=${pc%-dev}
        grep -qx 'prefix=/usr' "$root/usr/$lib/pkgconfig/$pc.pc" ||
          fail "$pkg: $pc.pc does not name the prefix /usr"
        ;;
      libvelkfeatures-java | libvelkscenehost-java | libvelkreaders-java)
        local jar n=0 artifact=${pkg#lib}
        artifact=${artifact%-java}
        while IFS= read -r jar; do
          rm -rf "$work/jar" && mkdir -p "$work/jar"
          (cd "$work/jar" && "${JAVAC%/*}/jar" --extract --file "$jar" META-INF/LICENSE)
          cmp -s "$work/jar/META-INF/LICENSE" "$license" ||
            fail "$pkg: ${jar#"$root"} has no META-INF/LICENSE, or another one"
          n=$((n + 1))
        done < <(find "$root" -name '*.jar' -type f)
        [ "$n" -eq 3 ] || fail "$pkg: found $n jars, not the jar, its sources and its javadoc"
        local pom="$root/usr/share/maven-repo/zel/libvelk/$artifact/$version"
        grep -q '<name>Apache-2.0</name>' "$pom/$artifact-$version.pom" ||
          fail "$pkg: the POM names no licence"
        # The unversioned JNI link: the package that chooses the major version holds it.
        [ "$(readlink "$root/usr/$lib/jni/lib$artifact.so")" = "../lib$artifact.so.$major" ] ||
          fail "$pkg: no JNI link lib$artifact.so to lib$artifact.so.$major"
        ;;
    esac
    echo "packages: $pkg holds its copyright, changelog and what its kind needs, in modes 0755 and 0644"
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

# java_compile NAME CLASSPATH: the Java snippet NAME.java is the body of the main method of class
# NAME (which throws Exception, as the README says), its imports above the class; compiled with
# the class path of the page into WORK/java/NAME.
java_compile() {
  local name=$1 cp=$2
  mkdir -p "$work/java/$name"
  { grep '^import ' "$work/snippets/$name.java"
    echo "public final class $name { public static void main(String[] args) throws Exception {"
    grep -v '^import ' "$work/snippets/$name.java"
    echo '} }'; } >"$work/java/$name/$name.java"
  (cd "$work/java/$name" && "$JAVAC" --release 17 -Werror -cp "$cp" "$name.java")
}

# java_snippet NAME CLASSPATH [JAVA_ARGS...]: the Java snippet NAME.java, compiled and run with the
# class path of the page; it must print nothing.
java_snippet() {
  local name=$1 cp=$2 out
  shift 2
  java_compile "$name" "$cp"
  out=$(cd "$work/java/$name" && "$JAVA" "$@" -cp "$cp:." "$name" 2>&1) || fail "$name.java: $out"
  [ -z "$out" ] || fail "$name.java printed: $out"
  echo "readme: the Java snippet $name.java ran"
}

# window_snippet CLASSPATH CLOUD: the README's first window, Window.java, run on the cloud file
# CLOUD: its window must show, and Escape must close it and end the program, which prints nothing.
window_snippet() {
  local cp=$1 cloud=$2 pid window="" tries=0 status=0
  java_compile Window "$cp"
  (cd "$work/java/Window" && exec "$JAVA" -cp "$cp:." Window "$cloud") >"$work/window.out" 2>&1 &
  pid=$!
  # A hang guard of 60 s, not a timing: the window shows however long a loaded machine takes.
  until window=$(xdotool search --onlyvisible --pid "$pid" --name '^SceneHost$' 2>/dev/null | head -n 1) &&
    [ -n "$window" ]; do
    kill -0 "$pid" 2>/dev/null || { wait "$pid" || true; fail "Window.java ended before its window showed: $(cat "$work/window.out")"; }
    tries=$((tries + 1))
    [ "$tries" -lt 600 ] || { kill "$pid"; fail "Window.java showed no window: $(cat "$work/window.out")"; }
    sleep 0.1
  done
  # A key sent before the window takes input is lost: Escape again until the program ends.
  tries=0
  while kill -0 "$pid" 2>/dev/null; do
    xdotool key --window "$window" Escape 2>/dev/null || true
    tries=$((tries + 1))
    [ "$tries" -lt 600 ] || { kill "$pid"; fail "Escape did not close Window.java's window"; }
    sleep 0.1
  done
  wait "$pid" || status=$?
  [ "$status" -eq 0 ] || fail "Window.java failed ($status): $(cat "$work/window.out")"
  [ ! -s "$work/window.out" ] || fail "Window.java printed: $(cat "$work/window.out")"
  echo "readme: the Java snippet Window.java showed $cloud and ended on Escape"
}

# copy_sources DEST: the source folder's files (tracked and new ones, not ignored ones) copied to
# DEST with the modes that the umask gives new files.
copy_sources() {
  mkdir -p "$1"
  (cd "${VELK_SOURCE:?}" && git ls-files -z --cached --others --exclude-standard |
    tar --null -T - --ignore-failed-read -cf - 2>/dev/null) | tar -xf - --no-same-permissions -C "$1"
  [ -f "$1/CMakeLists.txt" ] || fail "cannot copy the sources to $1"
}

# build_library SOURCE BUILD: the library and the scene host, no tests, examples nor benchmarks.
build_library() {
  cmake -S "$1" -B "$2" -DCMAKE_BUILD_TYPE="${VELK_BUILD_TYPE:?}" \
    -DVELK_BUILD_TESTS=OFF -DVELK_BUILD_EXAMPLES=OFF -DVELK_BUILD_BENCHMARKS=OFF >/dev/null
  cmake --build "$2" -j "${VELK_JOBS:-2}" >/dev/null
}

# dpkg_install ROOT DEB...: dpkg installs the packages into a scratch root with an admin folder of
# its own; it refuses a file that an installed package holds. The dependencies outside this
# project (OpenSceneGraph, the C library) are the machine's own, not the root's.
dpkg_install() {
  local root=$1
  shift
  mkdir -p "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/info"
  touch "$root/var/lib/dpkg/status"
  dpkg --root="$root" --force-not-root --force-depends --force-script-chrootless --no-triggers \
    -i "$@" >"$root.dpkg.log" 2>&1 || { cat "$root.dpkg.log"; fail "dpkg cannot install ${*##*/}"; }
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
    cmake_consumer "$where" "$work" ON
    ;;
  pkgconfig)
    export PKG_CONFIG_PATH="$where/$lib/pkgconfig"
    for pc in velkfeatures velkscenehost; do
      [ "$(pkg-config --modversion $pc)" = "$version" ] || fail "pkg-config version of $pc"
      # Plain paths: the prefix itself, no pkgconfig/../../..
      [ "$(pkg-config --variable=includedir $pc)" = "$where/include" ] ||
        fail "pkg-config includedir of $pc: $(pkg-config --variable=includedir $pc)"
      [ "$(pkg-config --variable=libdir $pc)" = "$where/$lib" ] ||
        fail "pkg-config libdir of $pc: $(pkg-config --variable=libdir $pc)"
      if pkg-config --cflags --libs $pc | grep -F '/../'; then fail "pkg-config paths with /../"; fi
    done
    # shellcheck disable=SC2046
    c++ -std=c++17 -Wall -Werror $(pkg-config --cflags velkfeatures) "$here/consumer/main.cpp" \
      -o "$work/consumer" $(pkg-config --libs velkfeatures) -lvelkfeatures_serializers
    LD_LIBRARY_PATH="$where/$lib${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" "$work/consumer" "$version"
    # shellcheck disable=SC2046
    c++ -std=c++17 -Wall -Werror $(pkg-config --cflags velkscenehost) "$here/consumer/host.cpp" \
      -o "$work/host_consumer" $(pkg-config --libs velkscenehost)
    LD_LIBRARY_PATH="$where/$lib${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" "$work/host_consumer"
    ;;
  java)
    java_consumer "$where/share/java/velkfeatures.jar" "$where/$lib/libvelkfeatures.so" "$work"
    host_java_consumer "$where/share/java/velkfeatures.jar" "$where/share/java/velkscenehost.jar" \
      "$where/$lib/" "$work"
    readers_java_consumer "$where/share/java/velkfeatures.jar" "$where/share/java/velkreaders.jar" \
      "$where/$lib/" "$work"
    ;;
  maven)
    # The settings.xml of docs/installing.md, as a user copies it; Maven must print no warning.
    snippets "${VELK_SOURCE:?}/docs/installing.md" "$work/snippets"
    [ -s "$work/snippets/settings.xml" ] || fail "docs/installing.md has no settings.xml"
    mvn=(quiet_mvn -B -Dstyle.color=never -s "$work/snippets/settings.xml"
      -Dmaven.repo.local="$work/m2")
    for artifact in velkfeatures velkscenehost velkreaders; do
      repo="$where/share/maven-repo/zel/libvelk/$artifact/$version"
      "${mvn[@]}" org.apache.maven.plugins:maven-install-plugin:3.1.0:install-file \
        -DpomFile="$repo/$artifact-$version.pom" -Dfile="$repo/$artifact-$version.jar" \
        -Dsources="$repo/$artifact-$version-sources.jar" \
        -Djavadoc="$repo/$artifact-$version-javadoc.jar"
      for f in "$artifact-$version.jar" "$artifact-$version-sources.jar" "$artifact-$version-javadoc.jar"; do
        [ -f "$work/m2/zel/libvelk/$artifact/$version/$f" ] || fail "$f is not in the local repository"
      done
    done
    # The project depends on the scene host and the readers alone: Maven brings velkfeatures
    # along, which their classes need to compile.
    "${mvn[@]}" -f "$here/maven/pom.xml" -Dvelk.version="$version" -Dvelk.target="$work/target" package
    # The jars, copied into the repository, find the libraries where they were installed.
    m2="$work/m2/zel/libvelk"
    classpath="$m2/velkfeatures/$version/$jar_name:$m2/velkscenehost/$version/$host_jar_name"
    run_java "$JAVA" "$where/$lib/libvelkfeatures.so" -cp "$classpath:$work/target/classes"
    out=$("$JAVA" -cp "$classpath:$work/target/classes" zel.libvelk.consumer.HostConsumer 2>&1) ||
      fail "the scene host's consumer failed from the Maven repository: $out"
    echo "$out"
    grep -q "^host consumer: loaded $where/$lib/libvelkscenehost.so" <<<"$out" ||
      fail "the scene host's jar in the Maven repository did not load the installed library"
    out=$("$JAVA" -cp "$m2/velkfeatures/$version/$jar_name:$m2/velkreaders/$version/velkreaders-$version.jar:$work/target/classes" \
      zel.libvelk.consumer.ReadersConsumer 2>&1) || fail "the readers' consumer failed from the Maven repository: $out"
    echo "$out"
    grep -q "^readers consumer: loaded $where/$lib/libvelkreaders.so" <<<"$out" ||
      fail "the readers' jar in the Maven repository did not load the installed library"
    ;;
  deb)
    (cd "$work" && cpack --config "$where/CPackConfig.cmake" -G DEB -B "$work/packages" >/dev/null)
    debs=("$work"/packages/*.deb)
    [ ${#debs[@]} -eq 9 ] || fail "expected nine packages, found: ${debs[*]}"
    for deb in "${debs[@]}"; do
      echo "== $(dpkg-deb -f "$deb" Package) $(dpkg-deb -f "$deb" Version)" \
        "($(dpkg-deb -f "$deb" Architecture)), depends: $(dpkg-deb -f "$deb" Depends)"
      dpkg-deb -c "$deb" | awk '{ print "   " $1 " " $6 $7 $8 }'
      dpkg -x "$deb" "$work/root"
    done
    install_check "$work/root/usr"
    # apt resolves the packages' dependencies from the archive (a simulation; nothing changes).
    apt-get install -s -q "${debs[@]}" >"$work/apt.log" 2>&1 ||
      { cat "$work/apt.log"; fail "apt-get cannot install the packages"; }
    # The unpacked jars find the unpacked libraries beside them.
    java_consumer "$work/root/usr/share/java/velkfeatures.jar" "$work/root/usr/$lib/" "$work"
    host_java_consumer "$work/root/usr/share/java/velkfeatures.jar" \
      "$work/root/usr/share/java/velkscenehost.jar" "$work/root/usr/$lib/" "$work"
    readers_java_consumer "$work/root/usr/share/java/velkfeatures.jar" \
      "$work/root/usr/share/java/velkreaders.jar" "$work/root/usr/$lib/" "$work"
    cmake_consumer "$work/root/usr" "$work" ON
    # A C++ developer installs the libraries and -dev packages only, without the Java packages;
    # one who draws no scene, libvelkfeatures<major> and libvelkfeatures-dev alone.
    mkdir -p "$work/native/root" "$work/features/root"
    for deb in "${debs[@]}"; do
      case $(dpkg-deb -f "$deb" Package) in
        *-java) ;;
        libvelkfeatures*) dpkg -x "$deb" "$work/native/root"; dpkg -x "$deb" "$work/features/root" ;;
        *) dpkg -x "$deb" "$work/native/root" ;;
      esac
    done
    [ ! -e "$work/native/root/usr/share/java" ] || fail "the native packages hold Java files"
    cmake_consumer "$work/native/root/usr" "$work/native" ON
    [ ! -e "$work/features/root/usr/include/velkscenehost" ] || fail "libvelkfeatures-dev holds the scene host"
    cmake_consumer "$work/features/root/usr" "$work/features"
    ;;
  readme)
    # The snippets of the README and of the pages it links; each is built and run as its page says.
    for page in "${README:?}" "${README%/*}"/docs/*.md; do snippets "$page" "$work/snippets"; done
    for f in Readme.java Cloud.java Window.java HostExample.java CMakeLists.txt host.cpp render.inc settings.xml; do
      [ -s "$work/snippets/$f" ] || fail "the README and docs/ have no snippet $f"
    done
    jar="$where/share/java/velkfeatures.jar"
    # Readme.java and Cloud.java: with the installed jar alone. HostExample.java: with the build's two jars.
    # Window.java: below.
    java_snippet Readme "$jar"
    java_snippet Cloud "$jar"
    java_snippet HostExample "${FEATURES_JAR:?}:${SCENEHOST_JAR:?}"
    # Window.java: the installed jars, as the README names them, on the example cloud installed.
    window_snippet "$jar:$where/share/java/velkscenehost.jar:$where/share/java/velkreaders.jar" \
      "$where/share/doc/libvelkreaders-java/examples/torus-knot.ply"
    cmake -S "$here/readme" -B "$work/cmake" -DSNIPPETS="$work/snippets" \
      -DCMAKE_PREFIX_PATH="$where" >/dev/null
    cmake --build "$work/cmake" >/dev/null
    LD_LIBRARY_PATH="$where/$lib${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" "$work/cmake/myhost"
    ;;
  lintian)
    debs=("$where"/*.deb "$where"/*.ddeb)
    [ ${#debs[@]} -eq 12 ] || fail "expected nine packages and three debug packages in $where, found: ${debs[*]}"
    # Errors and warnings fail; the info tags that remain are printed.
    out=$(lintian --tag-display-limit 0 --info --display-info "${debs[@]}" 2>&1 |
      grep -v '^running with root privileges' || true)
    echo "$out"
    if grep -q '^[EW]: ' <<<"$out"; then fail "lintian reports errors or warnings"; fi
    echo "lintian: no error and no warning on ${debs[*]##*/}"
    ;;
  packages)
    packages_check "$where" "$work"
    ;;
  reproducible)
    # The same commit built later in a second folder, the libraries alone (no tests), from a copy
    # of the sources: the copy, the build and its packages made under umask 077, which leaves
    # every file it makes unreadable to others unless the build sets each mode; the first build's
    # packages made under umask 022, the usual one.
    second="$work/build"
    (
      umask 077
      copy_sources "$work/source"
      SOURCE_DATE_EPOCH=${VELK_SOURCE_DATE_EPOCH:?} build_library "$work/source" "$second"
    )
    for build in "$where" "$second"; do
      name=$([ "$build" = "$where" ] && echo first || echo second)
      (umask "$([ "$name" = first ] && echo 022 || echo 077)" && cd "$work" &&
        SOURCE_DATE_EPOCH=$VELK_SOURCE_DATE_EPOCH \
        cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/$name" >/dev/null)
    done
    compared=0
    for f in "$work"/first/*.deb "$work"/first/*.ddeb; do
      other="$work/second/${f##*/}"
      [ -f "$other" ] || fail "the second build made no ${f##*/}"
      cmp "$f" "$other" || fail "${f##*/} differs between the two builds"
      compared=$((compared + 1))
    done
    for artifact in velkfeatures velkscenehost velkreaders; do
      for f in "$artifact-$version-sources.jar" "$artifact-$version-javadoc.jar"; do
        cmp "$where/$f" "$second/$f" || fail "$f differs between the two builds"
        compared=$((compared + 1))
      done
    done
    [ "$compared" -eq 18 ] || fail "compared $compared files, not the twelve packages and six jars"
    # No path of either build folder, nor of the copy of the sources, in what is installed.
    for f in "$work"/first/*.deb; do dpkg -x "$f" "$work/root"; done
    if grep -rlF -e "$where" -e "$second" -e "$work/source" "$work/root"; then
      fail "an installed file names a build folder"
    fi
    echo "reproducible: under umasks 022 and 077, the eight packages and the four sources and javadoc jars are byte-identical"
    ;;
  other_user)
    # The packages made under umask 077, installed by dpkg into a scratch root, then used by a
    # user that is not root: the jars, pkg-config, the headers, the libraries.
    if [ "$(id -u)" -ne 0 ] || ! command -v setpriv >/dev/null; then
      echo "consumers: skipped: installing as root and running as another user needs root and setpriv"
      exit 77
    fi
    user=nobody
    group=$(id -gn "$user")
    # The other user works in a folder of its own that every user can reach, whatever folder the
    # clone and its build lie in (a clone under a folder only root can read): the scratch root
    # and copies of the consumers' sources, removed when the test ends.
    own=$(mktemp -d "${TMPDIR:-/tmp}/velk-other-user.XXXXXX")
    trap 'rm -rf "$own"' EXIT
    chmod 0755 "$own"
    [ "$(setpriv --reuid="$user" --regid="$group" --clear-groups sh -c "test -x '$own' && echo ok")" = ok ] ||
      fail "$user cannot reach $own"
    dpkg_install "$own/root" "$where"/*.deb
    modes_check "$own/root/usr"
    mkdir -p "$own/home" "$own/src"
    cp "$here/java/zel/libvelk/consumer/Consumer.java" "$here/java/zel/libvelk/consumer/HostConsumer.java" \
      "$here/consumer/host.cpp" "$own/src/"
    chmod 0644 "$own"/src/*
    chmod 0755 "$own/src"
    chown "$user:$group" "$own/home"
    as_user() {
      setpriv --reuid="$user" --regid="$group" --clear-groups \
        env HOME="$own/home" PKG_CONFIG_PATH="$own/root/usr/$lib/pkgconfig" \
        LD_LIBRARY_PATH="$own/root/usr/$lib" "$@"
    }
    [ "$(as_user id -u)" != 0 ] || fail "setpriv did not leave root"
    usr="$own/root/usr"
    as_user "$JAVAC" --release 17 -Werror -cp "$usr/share/java/velkfeatures.jar:$usr/share/java/velkscenehost.jar" \
      -d "$own/home/classes" "$own/src/Consumer.java" "$own/src/HostConsumer.java"
    out=$(as_user "$JAVA" -cp "$usr/share/java/velkfeatures.jar:$own/home/classes" \
      zel.libvelk.consumer.Consumer "$version" 2>&1) || fail "the Java consumer failed as $user: $out"
    echo "$out"
    grep -q "^consumer: loaded $usr/$lib/libvelkfeatures.so" <<<"$out" ||
      fail "the Java consumer did not load the library of $usr as $user"
    out=$(as_user "$JAVA" -cp "$usr/share/java/velkfeatures.jar:$usr/share/java/velkscenehost.jar:$own/home/classes" \
      zel.libvelk.consumer.HostConsumer 2>&1) || fail "the scene host's Java consumer failed as $user: $out"
    echo "$out"
    for pc in velkfeatures velkscenehost; do
      [ "$(as_user pkg-config --modversion $pc)" = "$version" ] || fail "pkg-config $pc fails as $user"
    done
    # The .pc files name /usr, which stands for this scratch root here.
    flags=$(as_user pkg-config --define-variable=prefix="$usr" --cflags --libs velkscenehost)
    # shellcheck disable=SC2086
    as_user c++ -std=c++17 -Wall -Werror "$own/src/host.cpp" -o "$own/home/host_consumer" $flags
    as_user "$own/home/host_consumer"
    echo "other_user: the packages built under umask 077 serve $user"
    ;;
  two_majors)
    # The next major version: the sources copied with the project's version changed to it, built
    # and packaged. Its runtime packages install beside those of this one (dpkg refuses a file
    # that another package holds); its -dev and -java packages replace this one's, and choose it.
    major=${version%%.*}
    first=$version
    other="$((major + 1)).0.0"
    copy_sources "$work/source"
    sed -i "s/^project(velkfeatures VERSION [0-9.]*/project(velkfeatures VERSION $other/" \
      "$work/source/CMakeLists.txt"
    grep -q "^project(velkfeatures VERSION $other " "$work/source/CMakeLists.txt" ||
      fail "cannot set the version of the copy"
    build_library "$work/source" "$work/build"
    for build in "$where" "$work/build"; do
      (cd "$work" && cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/packages" >/dev/null)
    done
    pick() { local v=$1; shift; for p in "$@"; do ls "$work/packages/${p}_${v}-"*.deb; done; }
    mkdir -p "$work/root"
    dpkg_install "$work/root" $(pick "$version" "libvelkfeatures$major" "libvelkscenehost$major" \
      libvelkfeatures-dev libvelkscenehost-dev libvelkfeatures-java libvelkscenehost-java)
    cmake_consumer "$work/root/usr" "$work/one" ON
    dpkg_install "$work/root" $(pick "$other" "libvelkfeatures$((major + 1))" "libvelkscenehost$((major + 1))" \
      libvelkfeatures-dev libvelkscenehost-dev libvelkfeatures-java libvelkscenehost-java)
    installed=$(dpkg-query --admindir="$work/root/var/lib/dpkg" -W -f '${Package} ${Version}\n')
    echo "$installed"
    for p in "libvelkfeatures$major" "libvelkscenehost$major" "libvelkfeatures$((major + 1))" \
             "libvelkscenehost$((major + 1))"; do
      grep -q "^$p " <<<"$installed" || fail "$p is not installed"
    done
    # The program built against this major still runs with it; one built now takes the next, and
    # so do the jars.
    libs="$work/root/usr/$lib"
    LD_LIBRARY_PATH="$libs" "$work/one/cmake/consumer" "$version"
    LD_LIBRARY_PATH="$libs" "$work/one/cmake/host_consumer"
    needed=$(readelf -d "$work/one/cmake/host_consumer")
    grep -q "libvelkscenehost.so.$major\]" <<<"$needed" || fail "the first consumer does not need major $major"
    version=$other
    cmake_consumer "$work/root/usr" "$work/two" ON
    needed=$(readelf -d "$work/two/cmake/host_consumer")
    grep -q "libvelkscenehost.so.$((major + 1))\]" <<<"$needed" ||
      fail "the second consumer does not need major $((major + 1))"
    java_consumer "$work/root/usr/share/java/velkfeatures.jar" "$libs/libvelkfeatures.so.$((major + 1))" "$work"
    host_java_consumer "$work/root/usr/share/java/velkfeatures.jar" \
      "$work/root/usr/share/java/velkscenehost.jar" "$libs/" "$work"
    # The jars of two majors mixed: the scene host's jar refuses a features jar, and so a
    # library, of another major, naming both versions, before its own library would bring the
    # second copy of libvelkfeatures that it links.
    mkdir -p "$work/first"
    for p in libvelkfeatures-java libvelkscenehost-java; do
      dpkg-deb -x "$(pick "$first" "$p")" "$work/first"
    done
    cp "$work/first/usr/share/java/velkfeatures-$first.jar" "$work/root/usr/share/java/"
    mixed_host "$work/root/usr/share/java/velkfeatures.jar" \
      "$work/first/usr/share/java/velkscenehost-$first.jar" \
      "velkscenehost\.jar $first .*libvelkfeatures $other" "$work"
    mixed_host "$work/root/usr/share/java/velkfeatures-$first.jar" \
      "$work/root/usr/share/java/velkscenehost.jar" \
      "velkscenehost\.jar $other .*libvelkfeatures $first" "$work"
    # A scene host library of the first major, named by the property, beside the next major's
    # jars: it links the first major's libvelkfeatures, a second copy, which the host refuses.
    mixed_host "$work/root/usr/share/java/velkfeatures.jar" \
      "$work/root/usr/share/java/velkscenehost.jar" \
      "second copy of libvelkfeatures .* maps /.*/libvelkfeatures\.so\.[0-9.]+ and /.*/libvelkfeatures\.so\.[0-9.]+;" \
      "$work" "-Dzel.libvelk.scenehost.library=$libs/libvelkscenehost.so.$major"
    # Nor does dpkg take the next major's features jar for this major's scene host's: in a copy
    # of the root, which holds libvelkfeatures-java $other, it leaves libvelkscenehost-java
    # $first unconfigured for the dependency on libvelkfeatures-java.
    cp -a "$work/root" "$work/check"
    if out=$(dpkg --root="$work/check" --force-not-root --force-script-chrootless --no-triggers \
        -i "$(pick "$first" libvelkscenehost-java)" 2>&1); then
      fail "dpkg takes libvelkfeatures-java $other for libvelkscenehost-java $first: $out"
    fi
    echo "$out"
    grep -q 'depends on libvelkfeatures-java' <<<"$out" || fail "dpkg refused for another reason: $out"
    echo "two_majors: the runtime packages of $major and $((major + 1)) are installed side by side, each program with its own"
    ;;
  viewer)
    dpkg_install "$work/root" "$where"/*.deb
    usr="$work/root/usr"
    cp="$usr/share/java/velkfeatures.jar:$usr/share/java/velkscenehost.jar"
    api=$("${JAVAC%/*}/javap" -cp "$cp" zel.libvelk.scenehost.SceneHost)
    if ! grep -q ' void show()' <<<"$api"; then
      echo "consumers: skipped: the installed SceneHost has no show(), the window that returns at once"
      exit 77
    fi
    command -v xdotool >/dev/null || fail "xdotool is not installed"
    # An X server of this test's own, larger than the window: no other test's input or focus
    # reaches the window, and all of it is on the screen, where the pointer can go.
    Xvfb -displayfd 3 -screen 0 2048x1536x24 +extension GLX -noreset -nolisten tcp \
      3>"$work/display" >"$work/xvfb.log" 2>&1 &
    xvfb=$!
    program=""
    stop() {
      [ -z "$program" ] || kill "$program" 2>/dev/null || true
      kill "$xvfb" 2>/dev/null || true
    }
    trap stop EXIT
    # wait_for WHAT COMMAND...: runs COMMAND until it succeeds; a hang guard of 60 s, not a
    # timing: each step waits for what it needs, however long a loaded machine takes.
    wait_for() {
      local what=$1 tries=0
      shift
      until "$@"; do
        tries=$((tries + 1))
        [ "$tries" -lt 600 ] || fail "gave up waiting for $what"
        [ -z "$program" ] || kill -0 "$program" 2>/dev/null ||
          fail "the program ended while waiting for $what: $(cat "$work/out" "$work/err" 2>/dev/null)"
        sleep 0.1
      done
    }
    wait_for "Xvfb" test -s "$work/display"
    export DISPLAY=":$(head -n 1 "$work/display")"
    answers() { xdpyinfo >/dev/null 2>&1; }
    wait_for "the display" answers
    mkdir -p "$work/classes"
    "$JAVAC" --release 17 -Werror -cp "$cp" -d "$work/classes" "$here/viewer/ViewerProgram.java"
    mkfifo "$work/in"
    "$JAVA" -cp "$cp:$work/classes" ViewerProgram <"$work/in" >"$work/out" 2>"$work/err" &
    program=$!
    exec 4>"$work/in"
    wait_for "the window" grep -qx shown "$work/out"
    window=""
    # The window by its title, the scene host's default.
    find_window() {
      window=$(xdotool search --onlyvisible --name '^SceneHost$' 2>/dev/null | head -n 1)
      [ -n "$window" ]
    }
    wait_for "a visible window" find_window
    eval "$(xdotool getwindowgeometry --shell "$window")"
    cx=$((WIDTH / 2)) cy=$((HEIGHT / 2))
    echo "viewer: window $window, $WIDTH x $HEIGHT"
    # probe_row: what pick(x, y) finds along the middle row, right of the centre.
    answered() { [ "$(grep -c '^probe ' "$work/out" || true)" -ge "$1" ]; }
    probe_row() {
      local x n
      n=$(grep -c '^probe ' "$work/out" || true)
      for x in $(seq $((cx + 10)) 15 $((cx + 190))); do
        echo "probe $x $cy" >&4
      done
      wait_for "the probes' answers" answered $((n + 13))
      grep '^probe ' "$work/out" | tail -n 13
    }
    # shot NAME: the window's next frame as WORK/NAME.png, to look at.
    shot() {
      echo "shot $work/$1.png" >&4
      wait_for "the screenshot $1" grep -qx "shot $work/$1.png" "$work/out"
    }
    before=$(probe_row)
    echo "before the drag:"; echo "$before"
    shot before
    grep -q PointCloud3D <<<"$before" || fail "nothing of the cloud under the middle row: $before"
    # A drag from the centre to the right: the trackball turns the scene about the vertical axis.
    xdotool mousemove --window "$window" "$cx" "$cy" mousedown 1
    for x in $(seq $((cx + 10)) 15 $((cx + 100))); do xdotool mousemove --window "$window" "$x" "$cy"; done
    xdotool mouseup 1
    # The turn takes effect at the next frame: the row is probed until it has changed.
    turned() { after=$(probe_row); [ "$after" != "$before" ]; }
    after=""
    wait_for "the drag to turn the scene" turned
    echo "after the drag:"; echo "$after"
    shot after
    # A click on the point, which stays in the centre as the scene turns about it.
    xdotool mousemove --window "$window" "$cx" "$cy" click 1
    wait_for "the click's pick" grep -q '^pick ' "$work/out"
    grep '^pick ' "$work/out"
    grep -qx 'pick Point3D .*' "$work/out" || fail "the click at the centre did not pick the point"
    echo "viewer: screenshots $work/before.png and $work/after.png"
    xdotool key --window "$window" Escape
    ended() { ! kill -0 "$program" 2>/dev/null; }
    wait_for "Escape to close the window" ended
    status=0
    wait "$program" || status=$?
    program=""
    [ "$status" -eq 0 ] || fail "the program failed ($status): $(cat "$work/err")"
    grep -qx closed "$work/out" || fail "awaitClosed() did not return"
    if grep -q WARNING "$work/err"; then fail "the program printed a warning: $(cat "$work/err")"; fi
    echo "viewer: from the packages alone, a drag turned the scene, a click picked the point, Escape closed it"
    ;;
  *)
    fail "unknown consumer $what"
    ;;
esac
