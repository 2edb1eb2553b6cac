# What `cmake --install` puts where (paths below the prefix), by component, one Debian package
# each through CPack:
#   runtime (libvelkfeatures1)      <libdir>/libvelkfeatures.so.1, .so.<version>, and the JNI link
#                                   <libdir>/jni/libvelkfeatures.so, where Debian's JVMs look;
#                                   <libdir>/libvelkfeatures_serializers.so.1, .so.<version>
#   dev (libvelkfeatures-dev)       <includedir>/velkfeatures/*.h, <libdir>/libvelkfeatures.so,
#                                   <libdir>/libvelkfeatures_serializers.so,
#                                   <libdir>/cmake/velkfeatures/, <libdir>/pkgconfig/velkfeatures.pc
#   java (libvelkfeatures-java)     <datadir>/java/velkfeatures-<version>.jar and velkfeatures.jar,
#                                   <datadir>/maven-repo/zel/libvelk/velkfeatures/<version>/ with
#                                   the POM, the jar (a link), the sources and javadoc jars
set(VELK_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/velkfeatures)
set(VELK_JAR_DIR ${CMAKE_INSTALL_DATADIR}/java)
set(VELK_MAVEN_DIR ${CMAKE_INSTALL_DATADIR}/maven-repo/zel/libvelk/velkfeatures/${PROJECT_VERSION})
set(VELK_JAR_NAME velkfeatures-${PROJECT_VERSION}.jar)

install(TARGETS velkfeatures velkfeatures_serializers EXPORT velkfeaturesTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT dev)
install(CODE "
  set(jni \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/jni\")
  file(MAKE_DIRECTORY \"\${jni}\")
  message(STATUS \"Installing: \${jni}/libvelkfeatures.so\")
  file(CREATE_LINK \"../$<TARGET_SONAME_FILE_NAME:velkfeatures>\" \"\${jni}/libvelkfeatures.so\" SYMBOLIC)
  " COMPONENT runtime)

set(velk_headers ${VELK_FEATURE_HEADERS} ${VELK_SERIALIZERS_HEADERS})
list(TRANSFORM velk_headers REPLACE "^(features|serializers)/" "${VELK_GENERATED}/")
install(FILES ${velk_headers} "${VELK_GENERATED}/velkfeatures_export.h"
  "${VELK_GENERATED}/velkfeatures_serializers_export.h" "${VELK_GENERATED}/version.h"
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/velkfeatures COMPONENT dev)

install(EXPORT velkfeaturesTargets NAMESPACE velkfeatures:: DESTINATION ${VELK_CMAKE_DIR}
  COMPONENT dev)
set(VELK_INSTALLED_JAR ${VELK_JAR_DIR}/${VELK_JAR_NAME})
configure_package_config_file(cmake/velkfeaturesConfig.cmake.in
  "${CMAKE_CURRENT_BINARY_DIR}/velkfeaturesConfig.cmake" INSTALL_DESTINATION ${VELK_CMAKE_DIR}
  PATH_VARS VELK_INSTALLED_JAR)
write_basic_package_version_file("${CMAKE_CURRENT_BINARY_DIR}/velkfeaturesConfigVersion.cmake"
  COMPATIBILITY SameMajorVersion)
install(FILES
  "${CMAKE_CURRENT_BINARY_DIR}/velkfeaturesConfig.cmake"
  "${CMAKE_CURRENT_BINARY_DIR}/velkfeaturesConfigVersion.cmake"
  cmake/velkfeaturesOpenSceneGraph.cmake
  DESTINATION ${VELK_CMAKE_DIR} COMPONENT dev)

# The .pc file names the prefix it is installed to (written at install time, as cpack installs
# to /usr), so that pkg-config prints plain paths, -I/usr/include, with no pkgconfig/../../..
install(CODE "
  set(VELK_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
  set(PROJECT_DESCRIPTION \"${PROJECT_DESCRIPTION}\")
  set(PROJECT_VERSION \"${PROJECT_VERSION}\")
  set(CMAKE_INSTALL_INCLUDEDIR \"${CMAKE_INSTALL_INCLUDEDIR}\")
  set(CMAKE_INSTALL_LIBDIR \"${CMAKE_INSTALL_LIBDIR}\")
  set(pc \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig/velkfeatures.pc\")
  message(STATUS \"Installing: \${pc}\")
  configure_file(\"${PROJECT_SOURCE_DIR}/cmake/velkfeatures.pc.in\" \"\${pc}\" @ONLY)
  " COMPONENT dev)

# The jar, then its resource rewritten to name the installed library: relative to the jar's
# folder, and absolute for copies of the jar elsewhere (a Maven repository).
get_target_property(velk_jar velkfeatures-java JAR_FILE)
get_filename_component(velk_jar_dir "${velk_jar}" DIRECTORY)
install(FILES "${velk_jar}" "${velk_jar_dir}/velkfeatures.jar" DESTINATION ${VELK_JAR_DIR}
  COMPONENT java)
file(RELATIVE_PATH velk_jar_to_lib "/prefix/${VELK_JAR_DIR}"
  "/prefix/${CMAKE_INSTALL_LIBDIR}/$<TARGET_SONAME_FILE_NAME:velkfeatures>")
install(CODE "
  set(VELK_JAR \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${VELK_INSTALLED_JAR}\")
  set(VELK_FROM_JAR \"${velk_jar}\")
  set(VELK_ENTRY zel/libvelk/features/velkfeatures.properties)
  set(VELK_ENTRY_CONTENT \"version=${PROJECT_VERSION}
library.relative=${velk_jar_to_lib}
library.path=\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/$<TARGET_SONAME_FILE_NAME:velkfeatures>
\")
  set(VELK_JAR_TOOL \"${Java_JAR_EXECUTABLE}\")
  set(VELK_JAR_DATE \"${VELK_JAR_DATE}\")
  set(VELK_LICENSE \"${PROJECT_SOURCE_DIR}/LICENSE\")
  set(VELK_WORK \"${CMAKE_CURRENT_BINARY_DIR}/install-jar\")
  include(\"${PROJECT_SOURCE_DIR}/cmake/velkfeaturesJar.cmake\")
  " COMPONENT java)

configure_file(cmake/velkfeatures.pom.in "${VELK_JAR_BASE}.pom" @ONLY)
install(FILES "${VELK_JAR_BASE}.pom" "${VELK_JAR_BASE}-sources.jar" "${VELK_JAR_BASE}-javadoc.jar"
  DESTINATION ${VELK_MAVEN_DIR} COMPONENT java)
file(RELATIVE_PATH velk_maven_to_jar "/prefix/${VELK_MAVEN_DIR}" "/prefix/${VELK_INSTALLED_JAR}")
install(CODE "
  set(dir \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${VELK_MAVEN_DIR}\")
  message(STATUS \"Installing: \${dir}/${VELK_JAR_NAME}\")
  file(CREATE_LINK \"${velk_maven_to_jar}\" \"\${dir}/${VELK_JAR_NAME}\" SYMBOLIC)
  " COMPONENT java)

# Debian packages: `cpack -G DEB` in the build folder writes one per component into the build
# folder, and libvelkfeatures1-dbgsym with the runtime library's debugging information. Each
# holds /usr/share/doc/<package>/copyright (Debian's machine-readable format) and
# changelog.Debian.gz (gzip -n, so that it carries no time).
set(VELK_DEBIAN_RELEASE 1)
set(VELK_DEBIAN_VERSION ${PROJECT_VERSION}-${VELK_DEBIAN_RELEASE})
set(VELK_DEBIAN_RUNTIME libvelkfeatures${PROJECT_VERSION_MAJOR})
set(CPACK_PACKAGE_CONTACT "libvelkfeatures developers <velkfeatures@zel.invalid>")
set(velk_debian "${CMAKE_CURRENT_BINARY_DIR}/debian")
configure_file(cmake/debian/changelog.in "${velk_debian}/changelog" @ONLY)
find_program(VELK_GZIP gzip REQUIRED)
add_custom_command(OUTPUT "${velk_debian}/changelog.Debian.gz"
  COMMAND "${VELK_GZIP}" -9 -n -c "${velk_debian}/changelog" > "${velk_debian}/changelog.Debian.gz"
  DEPENDS "${velk_debian}/changelog" VERBATIM)
add_custom_target(velkfeatures-debian-changelog ALL DEPENDS "${velk_debian}/changelog.Debian.gz")
foreach(pair "runtime:${VELK_DEBIAN_RUNTIME}" "dev:libvelkfeatures-dev" "java:libvelkfeatures-java")
  string(REPLACE ":" ";" pair "${pair}")
  list(GET pair 0 component)
  list(GET pair 1 package)
  install(FILES cmake/debian/copyright "${velk_debian}/changelog.Debian.gz"
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
endforeach()
# The runtime package: a shlibs file, so that packages built against the library depend on this
# minor version or a later one, and an ldconfig trigger in place of maintainer scripts (which
# CPack would write; cmake/velkfeaturesDebian.cmake takes them out after packaging).
set(velk_shlibs "")
foreach(library libvelkfeatures libvelkfeatures_serializers)
  string(APPEND velk_shlibs "${library} ${PROJECT_VERSION_MAJOR} ${VELK_DEBIAN_RUNTIME}"
    " (>= ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.0)\n")
endforeach()
file(WRITE "${velk_debian}/runtime/shlibs" "${velk_shlibs}")
file(WRITE "${velk_debian}/runtime/triggers" "activate-noawait ldconfig\n")

set(CPACK_PACKAGE_NAME libvelkfeatures)
set(CPACK_PACKAGE_VENDOR zel.libvelk)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# The installed jar names the library by the prefix that it is installed to: packages install
# to /usr, staged through DESTDIR.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime dev java)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE ${VELK_DEBIAN_RELEASE})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME ${VELK_DEBIAN_RUNTIME})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA "${velk_debian}/runtime/shlibs;${velk_debian}/runtime/triggers")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The library is stripped; its debugging information goes to libvelkfeatures1-dbgsym, which the
# stripped file names by a debug link.
set(CPACK_DEBIAN_RUNTIME_DEBUGINFO_PACKAGE ON)
set(CPACK_DEBIAN_DEV_PACKAGE_NAME libvelkfeatures-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS
  "${VELK_DEBIAN_RUNTIME} (= ${VELK_DEBIAN_VERSION}), libopenscenegraph-dev")
set(CPACK_DEBIAN_JAVA_PACKAGE_NAME libvelkfeatures-java)
set(CPACK_DEBIAN_JAVA_PACKAGE_SECTION java)
set(CPACK_DEBIAN_JAVA_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_JAVA_PACKAGE_DEPENDS "${VELK_DEBIAN_RUNTIME} (>= ${PROJECT_VERSION})")
set(velk_about "libvelkfeatures gives Java programs ready-made OpenSceneGraph scene nodes: a
point, a growable set of points and a text label. Java holds each through a
handle that native scene code takes as an osg::Node*.")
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
# cpack dates the packages by the commit, as the build dates the jars, and rewrites the runtime
# package without the maintainer scripts.
set(CPACK_VELK_SOURCE_DATE_EPOCH "${VELK_SOURCE_DATE_EPOCH}")
set(CPACK_VELK_RUNTIME_PACKAGE ${VELK_DEBIAN_RUNTIME})
set(CPACK_PROJECT_CONFIG_FILE "${PROJECT_SOURCE_DIR}/cmake/velkfeaturesCPack.cmake")
set(CPACK_POST_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/cmake/velkfeaturesDebian.cmake")
include(CPack)