# What `cmake --install` puts where (paths below the prefix), by component, one Debian package
# each through CPack:
#   runtime (libvelkfeatures<major>) <libdir>/libvelkfeatures.so.<major>, .so.<version>,
#                                   <libdir>/libvelkfeatures_serializers.so.<major>, .so.<version>
#   dev (libvelkfeatures-dev)       <includedir>/velkfeatures/*.h, <libdir>/libvelkfeatures.so,
#                                   <libdir>/libvelkfeatures_serializers.so,
#                                   <libdir>/cmake/velkfeatures/, <libdir>/pkgconfig/velkfeatures.pc
#   java (libvelkfeatures-java)     <datadir>/java/velkfeatures-<version>.jar and velkfeatures.jar,
#                                   <datadir>/maven-repo/zel/libvelk/velkfeatures/<version>/ with
#                                   the POM, the jar (a link), the sources and javadoc jars, and
#                                   the JNI link <libdir>/jni/libvelkfeatures.so, where Debian's
#                                   JVMs look
#   hostruntime (libvelkscenehost<major>) <libdir>/libvelkscenehost.so.<major>, .so.<version>: the scene host
#   hostdev (libvelkscenehost-dev)  <includedir>/velkscenehost/SceneHost.h,
#                                   <libdir>/libvelkscenehost.so, the target velkfeatures::scenehost
#                                   in <libdir>/cmake/velkfeatures/, <libdir>/pkgconfig/velkscenehost.pc
#   hostjava (libvelkscenehost-java) the scene host's jar and Maven artifact, as for java, and
#                                   <libdir>/jni/libvelkscenehost.so
#   readersruntime (libvelkreaders<major>) <libdir>/libvelkreaders.so.<major>, .so.<version>: the
#                                   point-cloud files' reader and writer
#   readersdev (libvelkreaders-dev) <includedir>/velkreaders/*.h, <libdir>/libvelkreaders.so, the
#                                   target velkfeatures::readers in <libdir>/cmake/velkfeatures/,
#                                   <libdir>/pkgconfig/velkreaders.pc
#   readersjava (libvelkreaders-java) the readers' jar and Maven artifact, as for java,
#                                   <libdir>/jni/libvelkreaders.so, and the example cloud that
#                                   the README's first window loads,
#                                   <datadir>/doc/libvelkreaders-java/examples/torus-knot.ply
# A runtime package holds only what its soname needs, so that the runtime packages of two major
# versions install side by side; an unversioned name (the .so links, the JNI links) chooses a
# major version and belongs to the -dev or -java package, which depends on that major.
# Every mode is set here, not left to the umask of whoever builds or installs: the folders that
# an installation makes 0755 (each component makes its own first), files 0644, libraries 0755
# (CMake's mode for them, which dpkg-deb keeps: Debian accepts it, as dh_fixperms' 0644).
set(VELK_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/velkfeatures)
set(VELK_JAR_DIR ${CMAKE_INSTALL_DATADIR}/java)
set(VELK_MAVEN_DIR ${CMAKE_INSTALL_DATADIR}/maven-repo/zel/libvelk)
set(VELK_DEBIAN_RUNTIME libvelkfeatures${PROJECT_VERSION_MAJOR})
set(VELK_DEBIAN_HOST_RUNTIME libvelkscenehost${PROJECT_VERSION_MAJOR})
set(VELK_DEBIAN_READERS_RUNTIME libvelkreaders${PROJECT_VERSION_MAJOR})
set(velk_doc ${CMAKE_INSTALL_DATADIR}/doc)
foreach(folders
    "runtime:${CMAKE_INSTALL_LIBDIR}:${velk_doc}/${VELK_DEBIAN_RUNTIME}"
    "dev:${CMAKE_INSTALL_INCLUDEDIR}/velkfeatures:${VELK_CMAKE_DIR}:${CMAKE_INSTALL_LIBDIR}/pkgconfig:${velk_doc}/libvelkfeatures-dev"
    "java:${VELK_JAR_DIR}:${VELK_MAVEN_DIR}/velkfeatures/${PROJECT_VERSION}:${CMAKE_INSTALL_LIBDIR}/jni:${velk_doc}/libvelkfeatures-java"
    "hostruntime:${CMAKE_INSTALL_LIBDIR}:${velk_doc}/${VELK_DEBIAN_HOST_RUNTIME}"
    "hostdev:${CMAKE_INSTALL_INCLUDEDIR}/velkscenehost:${VELK_CMAKE_DIR}:${CMAKE_INSTALL_LIBDIR}/pkgconfig:${velk_doc}/libvelkscenehost-dev"
    "hostjava:${VELK_JAR_DIR}:${VELK_MAVEN_DIR}/velkscenehost/${PROJECT_VERSION}:${CMAKE_INSTALL_LIBDIR}/jni:${velk_doc}/libvelkscenehost-java"
    "readersruntime:${CMAKE_INSTALL_LIBDIR}:${velk_doc}/${VELK_DEBIAN_READERS_RUNTIME}"
    "readersdev:${CMAKE_INSTALL_INCLUDEDIR}/velkreaders:${VELK_CMAKE_DIR}:${CMAKE_INSTALL_LIBDIR}/pkgconfig:${velk_doc}/libvelkreaders-dev"
    "readersjava:${VELK_JAR_DIR}:${VELK_MAVEN_DIR}/velkreaders/${PROJECT_VERSION}:${CMAKE_INSTALL_LIBDIR}/jni:${velk_doc}/libvelkreaders-java:${velk_doc}/libvelkreaders-java/examples")
  string(REPLACE ":" ";" folders "${folders}")
  list(POP_FRONT folders component)
  list(TRANSFORM folders PREPEND "\"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/")
  list(TRANSFORM folders APPEND "\"")
  list(JOIN folders " " folders)
  install(CODE "
    include(\"${PROJECT_SOURCE_DIR}/cmake/velkfeaturesInstallDirs.cmake\")
    velk_make_directories(${folders})
    " COMPONENT ${component})
endforeach()

install(TARGETS velkfeatures velkfeatures_serializers EXPORT velkfeaturesTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT dev)
install(TARGETS velkscenehost EXPORT velkfeaturesScenehostTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT hostruntime NAMELINK_COMPONENT hostdev)
install(TARGETS velkreaders EXPORT velkfeaturesReadersTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT readersruntime NAMELINK_COMPONENT readersdev)

set(velk_headers ${VELK_FEATURE_HEADERS} ${VELK_SERIALIZERS_HEADERS})
list(TRANSFORM velk_headers REPLACE "^(features|serializers)/" "${VELK_GENERATED}/")
install(FILES ${velk_headers} "${VELK_GENERATED}/velkfeatures_export.h"
  "${VELK_GENERATED}/velkfeatures_serializers_export.h" "${VELK_GENERATED}/version.h"
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/velkfeatures COMPONENT dev)
install(FILES scenehost/SceneHost.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/velkscenehost
  COMPONENT hostdev)
install(FILES "${VELK_READERS_INCLUDE}/velkreaders/pointCloudFiles.h"
  "${VELK_READERS_INCLUDE}/velkreaders/velkreaders_export.h"
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/velkreaders COMPONENT readersdev)

install(EXPORT velkfeaturesTargets NAMESPACE velkfeatures:: DESTINATION ${VELK_CMAKE_DIR}
  COMPONENT dev)
install(EXPORT velkfeaturesScenehostTargets NAMESPACE velkfeatures:: DESTINATION ${VELK_CMAKE_DIR}
  COMPONENT hostdev)
install(EXPORT velkfeaturesReadersTargets NAMESPACE velkfeatures:: DESTINATION ${VELK_CMAKE_DIR}
  COMPONENT readersdev)
set(VELK_INSTALLED_JAR ${VELK_JAR_DIR}/velkfeatures-${PROJECT_VERSION}.jar)
set(VELK_INSTALLED_SCENEHOST_JAR ${VELK_JAR_DIR}/velkscenehost-${PROJECT_VERSION}.jar)
configure_package_config_file(cmake/velkfeaturesConfig.cmake.in
  "${CMAKE_CURRENT_BINARY_DIR}/velkfeaturesConfig.cmake" INSTALL_DESTINATION ${VELK_CMAKE_DIR}
  PATH_VARS VELK_INSTALLED_JAR VELK_INSTALLED_SCENEHOST_JAR)
write_basic_package_version_file("${CMAKE_CURRENT_BINARY_DIR}/velkfeaturesConfigVersion.cmake"
  COMPATIBILITY SameMajorVersion)
install(FILES
  "${CMAKE_CURRENT_BINARY_DIR}/velkfeaturesConfig.cmake"
  "${CMAKE_CURRENT_BINARY_DIR}/velkfeaturesConfigVersion.cmake"
  cmake/velkfeaturesOpenSceneGraph.cmake
  DESTINATION ${VELK_CMAKE_DIR} COMPONENT dev)

# velk_install_pc(<name> <component>): cmake/<name>.pc.in as <libdir>/pkgconfig/<name>.pc. The .pc
# file names the prefix it is installed to (written at install time, as cpack installs to /usr),
# so that pkg-config prints plain paths, -I/usr/include, with no pkgconfig/../../..
function(velk_install_pc name component)
  install(CODE "
    set(VELK_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
    set(PROJECT_DESCRIPTION \"${PROJECT_DESCRIPTION}\")
    set(PROJECT_VERSION \"${PROJECT_VERSION}\")
    set(CMAKE_INSTALL_INCLUDEDIR \"${CMAKE_INSTALL_INCLUDEDIR}\")
    set(CMAKE_INSTALL_LIBDIR \"${CMAKE_INSTALL_LIBDIR}\")
    set(pc \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig/${name}.pc\")
    message(STATUS \"Installing: \${pc}\")
    configure_file(\"${PROJECT_SOURCE_DIR}/cmake/${name}.pc.in\" \"\${pc}\" @ONLY
      FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    " COMPONENT ${component})
endfunction()
velk_install_pc(velkfeatures dev)
velk_install_pc(velkscenehost hostdev)
velk_install_pc(velkreaders readersdev)

# velk_install_java(<name> <jar target> <library target> <component> [<entry> <content>]): the
# jar, written again with its licence (and the entry with that content, when given), the Maven
# artifact (POM, sources and javadoc jars, the jar as a link), and the JNI link
# <libdir>/jni/lib<name>.so.
function(velk_install_java name jar_target library component)
  get_target_property(jar ${jar_target} JAR_FILE)
  get_filename_component(jar_dir "${jar}" DIRECTORY)
  set(jar_name ${name}-${PROJECT_VERSION}.jar)
  set(installed ${VELK_JAR_DIR}/${jar_name})
  set(soname "$<TARGET_SONAME_FILE_NAME:${library}>")
  install(FILES "${jar}" "${jar_dir}/${name}.jar" DESTINATION ${VELK_JAR_DIR} COMPONENT ${component})
  # The install scripts share one scope: an entry of another jar's must not carry over.
  set(entry "unset(VELK_ENTRY)")
  if(ARGC GREATER 4)
    set(entry "set(VELK_ENTRY \"${ARGV4}\")\n    set(VELK_ENTRY_CONTENT \"${ARGV5}\")")
  endif()
  install(CODE "
    set(VELK_JAR \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${installed}\")
    set(VELK_FROM_JAR \"${jar}\")
    ${entry}
    set(VELK_JAR_TOOL \"${Java_JAR_EXECUTABLE}\")
    set(VELK_JAR_DATE \"${VELK_JAR_DATE}\")
    set(VELK_LICENSE \"${PROJECT_SOURCE_DIR}/LICENSE\")
    # A scratch folder for this destination: installations and cpack runs of one build may overlap.
    string(MD5 run \"\${VELK_JAR}\")
    set(VELK_WORK \"${CMAKE_CURRENT_BINARY_DIR}/install-jar-${name}-\${run}\")
    include(\"${PROJECT_SOURCE_DIR}/cmake/velkfeaturesJar.cmake\")
    " COMPONENT ${component})

  set(maven_dir ${VELK_MAVEN_DIR}/${name}/${PROJECT_VERSION})
  set(base "${PROJECT_BINARY_DIR}/${name}-${PROJECT_VERSION}")
  configure_file("${PROJECT_SOURCE_DIR}/cmake/${name}.pom.in" "${base}.pom" @ONLY)
  install(FILES "${base}.pom" "${base}-sources.jar" "${base}-javadoc.jar"
    DESTINATION ${maven_dir} COMPONENT ${component})
  file(RELATIVE_PATH to_jar "/prefix/${maven_dir}" "/prefix/${installed}")
  install(CODE "
    set(dir \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${maven_dir}\")
    message(STATUS \"Installing: \${dir}/${jar_name}\")
    file(CREATE_LINK \"${to_jar}\" \"\${dir}/${jar_name}\" SYMBOLIC)
    " COMPONENT ${component})

  install(CODE "
    set(jni \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/jni\")
    message(STATUS \"Installing: \${jni}/lib${name}.so\")
    file(CREATE_LINK \"../${soname}\" \"\${jni}/lib${name}.so\" SYMBOLIC)
    " COMPONENT ${component})
endfunction()
# The features jar's resource names the installed library: relative to the jar's folder, and
# absolute for copies of the jar elsewhere (a Maven repository). The scene host's jar finds its
# library beside that one, by the name it carries already.
file(RELATIVE_PATH velk_jar_to_lib "/prefix/${VELK_JAR_DIR}"
  "/prefix/${CMAKE_INSTALL_LIBDIR}/$<TARGET_SONAME_FILE_NAME:velkfeatures>")
velk_install_java(velkfeatures velkfeatures-java velkfeatures java
  zel/libvelk/features/velkfeatures.properties "version=${PROJECT_VERSION}
library.relative=${velk_jar_to_lib}
library.path=\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/$<TARGET_SONAME_FILE_NAME:velkfeatures>
")
velk_install_java(velkscenehost velkscenehost-java velkscenehost hostjava)
velk_install_java(velkreaders velkreaders-java velkreaders readersjava)
install(FILES examples/clouds/torus-knot.ply DESTINATION ${velk_doc}/libvelkreaders-java/examples
  COMPONENT readersjava)

# Debian packages: `cpack -G DEB` in the build folder writes one per component into the build
# folder, and a -dbgsym package with each runtime package's debugging information. Each holds
# /usr/share/doc/<package>/copyright (Debian's machine-readable format) and changelog.Debian.gz
# (gzip -n, so that it carries no time); cmake/velkfeaturesDebian.cmake links each -dbgsym
# package's to its runtime package's.
set(VELK_DEBIAN_RELEASE 1)
set(VELK_DEBIAN_VERSION ${PROJECT_VERSION}-${VELK_DEBIAN_RELEASE})
set(velk_at_least "(>= ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.0)")
# velk_same_major(<variable> <package>...): dependencies on packages of this project, each of this
# minor version or a later one of this major version alone. A package of the next major never
# satisfies them: the jars and libraries of two majors would load two copies of libvelkfeatures
# into one process.
math(EXPR velk_next_major "${PROJECT_VERSION_MAJOR} + 1")
function(velk_same_major variable)
  set(depends "")
  foreach(package IN LISTS ARGN)
    list(APPEND depends "${package} ${velk_at_least}" "${package} (<< ${velk_next_major})")
  endforeach()
  list(JOIN depends ", " depends)
  set(${variable} "${depends}" PARENT_SCOPE)
endfunction()
set(CPACK_PACKAGE_CONTACT "libvelkfeatures developers <velkfeatures@zel.invalid>")
set(velk_debian "${CMAKE_CURRENT_BINARY_DIR}/debian")
configure_file(cmake/debian/changelog.in "${velk_debian}/changelog" @ONLY)
find_program(VELK_GZIP gzip REQUIRED)
add_custom_command(OUTPUT "${velk_debian}/changelog.Debian.gz"
  COMMAND "${VELK_GZIP}" -9 -n -c "${velk_debian}/changelog" > "${velk_debian}/changelog.Debian.gz"
  DEPENDS "${velk_debian}/changelog" VERBATIM)
add_custom_target(velkfeatures-debian-changelog ALL DEPENDS "${velk_debian}/changelog.Debian.gz")
set(velk_packages
  "runtime:${VELK_DEBIAN_RUNTIME}" "dev:libvelkfeatures-dev" "java:libvelkfeatures-java"
  "hostruntime:${VELK_DEBIAN_HOST_RUNTIME}" "hostdev:libvelkscenehost-dev"
  "hostjava:libvelkscenehost-java" "readersruntime:${VELK_DEBIAN_READERS_RUNTIME}"
  "readersdev:libvelkreaders-dev" "readersjava:libvelkreaders-java")
set(CPACK_COMPONENTS_ALL "")
foreach(pair IN LISTS velk_packages)
  string(REPLACE ":" ";" pair "${pair}")
  list(GET pair 0 component)
  list(GET pair 1 package)
  list(APPEND CPACK_COMPONENTS_ALL ${component})
  string(TOUPPER ${component} upper)
  set(CPACK_DEBIAN_${upper}_PACKAGE_NAME ${package})
  install(FILES cmake/debian/copyright "${velk_debian}/changelog.Debian.gz"
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
endforeach()

# The runtime packages: a shlibs file, so that packages built against a library depend on this
# minor version or a later one, an ldconfig trigger in place of maintainer scripts (which CPack
# would write; cmake/velkfeaturesDebian.cmake takes them out after packaging), and the libraries
# stripped, their debugging information in <package>-dbgsym, which each names by a debug link.
foreach(runtime "RUNTIME:${VELK_DEBIAN_RUNTIME}:libvelkfeatures;libvelkfeatures_serializers"
                "HOSTRUNTIME:${VELK_DEBIAN_HOST_RUNTIME}:libvelkscenehost"
                "READERSRUNTIME:${VELK_DEBIAN_READERS_RUNTIME}:libvelkreaders")
  string(REPLACE ":" ";" runtime "${runtime}")
  list(POP_FRONT runtime upper package)
  set(shlibs "")
  foreach(library IN LISTS runtime)
    string(APPEND shlibs "${library} ${PROJECT_VERSION_MAJOR} ${package} ${velk_at_least}\n")
  endforeach()
  file(WRITE "${velk_debian}/${package}/shlibs" "${shlibs}")
  file(WRITE "${velk_debian}/${package}/triggers" "activate-noawait ldconfig\n")
  set(CPACK_DEBIAN_${upper}_PACKAGE_SECTION libs)
  set(CPACK_DEBIAN_${upper}_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_${upper}_PACKAGE_CONTROL_EXTRA
    "${velk_debian}/${package}/shlibs;${velk_debian}/${package}/triggers")
  set(CPACK_DEBIAN_${upper}_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  set(CPACK_DEBIAN_${upper}_DEBUGINFO_PACKAGE ON)
endforeach()
# dpkg-shlibdeps finds libvelkfeatures, which no installed package holds, in the build folder, and
# knows no package for it: the scene host's dependency on it is named here, as its shlibs says.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS "${VELK_LIBRARY_DIR}")
velk_same_major(CPACK_DEBIAN_HOSTRUNTIME_PACKAGE_DEPENDS ${VELK_DEBIAN_RUNTIME})
velk_same_major(CPACK_DEBIAN_READERSRUNTIME_PACKAGE_DEPENDS ${VELK_DEBIAN_RUNTIME})

set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS
  "${VELK_DEBIAN_RUNTIME} (= ${VELK_DEBIAN_VERSION}), libopenscenegraph-dev")
set(CPACK_DEBIAN_HOSTDEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_HOSTDEV_PACKAGE_DEPENDS "${VELK_DEBIAN_HOST_RUNTIME} (= ${VELK_DEBIAN_VERSION}), \
libvelkfeatures-dev (= ${VELK_DEBIAN_VERSION}), libopenscenegraph-dev, libgl-dev")
set(CPACK_DEBIAN_READERSDEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_READERSDEV_PACKAGE_DEPENDS "${VELK_DEBIAN_READERS_RUNTIME} (= ${VELK_DEBIAN_VERSION}), \
libvelkfeatures-dev (= ${VELK_DEBIAN_VERSION})")
# The Java packages hold the JNI links, which name the library of their architecture, as the
# jars' resources do: they are of that architecture too.
set(CPACK_DEBIAN_JAVA_PACKAGE_SECTION java)
velk_same_major(CPACK_DEBIAN_JAVA_PACKAGE_DEPENDS ${VELK_DEBIAN_RUNTIME})
set(CPACK_DEBIAN_HOSTJAVA_PACKAGE_SECTION java)
velk_same_major(CPACK_DEBIAN_HOSTJAVA_PACKAGE_DEPENDS ${VELK_DEBIAN_HOST_RUNTIME}
  libvelkfeatures-java)
# Its JavaFX node needs openjfx; its Swing component and the rest of it do not.
set(CPACK_DEBIAN_HOSTJAVA_PACKAGE_SUGGESTS "libopenjfx-java")
set(CPACK_DEBIAN_READERSJAVA_PACKAGE_SECTION java)
velk_same_major(CPACK_DEBIAN_READERSJAVA_PACKAGE_DEPENDS ${VELK_DEBIAN_READERS_RUNTIME}
  libvelkfeatures-java)
set(velk_about "libvelkfeatures gives Java programs ready-made OpenSceneGraph scene nodes: a
point (Point3D), a growable set of points in one colour (PointSet3D), a point
cloud with a colour per point (PointCloud3D), a line through a growable list
of vertices (Polyline3D) and a text label (Text). Java holds each through a
handle that native scene code takes as an osg::Node*.")
set(velk_host_about "${velk_about}
.
The scene host puts features into an OpenSceneGraph scene and draws it,
offscreen or in a window, for Java programs and native ones, and into a
Swing component or a JavaFX node in a Java application's own layout.")
set(velk_readers_about "${velk_about}
.
The readers read point clouds from PLY, PCD and text files into a
PointCloud3D, and write clouds to them.")
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "${velk_about}
.
This package holds the shared library, which the Java module loads and
native hosts link to.")
set(CPACK_DEBIAN_DEV_DESCRIPTION "${velk_about}
.
This package holds the C++ headers, the CMake package and the pkg-config
file, for native hosts that draw the features.")
set(CPACK_DEBIAN_JAVA_DESCRIPTION "${velk_about}
.
This package holds the Java module zel.libvelk.features, as a jar and as a
Maven artifact with its sources and Javadoc.")
set(CPACK_DEBIAN_HOSTRUNTIME_DESCRIPTION "${velk_host_about}
.
This package holds the scene host's shared library.")
set(CPACK_DEBIAN_HOSTDEV_DESCRIPTION "${velk_host_about}
.
This package holds the scene host's C++ header, its CMake target
velkfeatures::scenehost and the pkg-config file velkscenehost.")
set(CPACK_DEBIAN_HOSTJAVA_DESCRIPTION "${velk_host_about}
.
This package holds the Java class zel.libvelk.scenehost.SceneHost, as a jar
and as a Maven artifact with its sources and Javadoc.")

set(CPACK_DEBIAN_READERSRUNTIME_DESCRIPTION "${velk_readers_about}
.
This package holds the readers' shared library.")
set(CPACK_DEBIAN_READERSDEV_DESCRIPTION "${velk_readers_about}
.
This package holds the readers' C++ header, their CMake target
velkfeatures::readers and the pkg-config file velkreaders.")
set(CPACK_DEBIAN_READERSJAVA_DESCRIPTION "${velk_readers_about}
.
This package holds the Java class zel.libvelk.readers.PointCloudFiles, as a
jar and as a Maven artifact with its sources and Javadoc.")

set(CPACK_PACKAGE_NAME libvelkfeatures)
set(CPACK_PACKAGE_VENDOR zel.libvelk)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# The installed jars name the libraries by the prefix that they are installed to: packages
# install to /usr, staged through DESTDIR.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The folders that cpack makes to stage the packages are made 0755, as the installation's.
set(CPACK_PRE_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/cmake/velkfeaturesStaging.cmake")
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE ${VELK_DEBIAN_RELEASE})
# cpack dates the packages by the commit, as the build dates the jars, and rewrites the runtime
# packages without the maintainer scripts and the -dbgsym packages with their documentation.
set(CPACK_VELK_SOURCE_DATE_EPOCH "${VELK_SOURCE_DATE_EPOCH}")
set(CPACK_VELK_RUNTIME_PACKAGES ${VELK_DEBIAN_RUNTIME} ${VELK_DEBIAN_HOST_RUNTIME}
  ${VELK_DEBIAN_READERS_RUNTIME})
set(CPACK_PROJECT_CONFIG_FILE "${PROJECT_SOURCE_DIR}/cmake/velkfeaturesCPack.cmake")
set(CPACK_POST_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/cmake/velkfeaturesDebian.cmake")
include(CPack)
