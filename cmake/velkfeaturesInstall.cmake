# What `cmake --install` puts where (paths below the prefix), by component, one Debian package
# each through CPack:
#   runtime (libvelkfeatures1)      <libdir>/libvelkfeatures.so.1, .so.<version>, and the JNI link
#                                   <libdir>/jni/libvelkfeatures.so, where Debian's JVMs look
#   dev (libvelkfeatures-dev)       <includedir>/velkfeatures/*.h, <libdir>/libvelkfeatures.so,
#                                   <libdir>/cmake/velkfeatures/, <libdir>/pkgconfig/velkfeatures.pc
#   java (libvelkfeatures-java)     <datadir>/java/velkfeatures-<version>.jar and velkfeatures.jar,
#                                   <datadir>/maven-repo/zel/libvelk/velkfeatures/<version>/ with
#                                   the POM, the jar (a link), the sources and javadoc jars
set(VELK_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/velkfeatures)
set(VELK_JAR_DIR ${CMAKE_INSTALL_DATADIR}/java)
set(VELK_MAVEN_DIR ${CMAKE_INSTALL_DATADIR}/maven-repo/zel/libvelk/velkfeatures/${PROJECT_VERSION})
set(VELK_JAR_NAME velkfeatures-${PROJECT_VERSION}.jar)

install(TARGETS velkfeatures EXPORT velkfeaturesTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT dev)
install(CODE "
  set(jni \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/jni\")
  file(MAKE_DIRECTORY \"\${jni}\")
  message(STATUS \"Installing: \${jni}/libvelkfeatures.so\")
  file(CREATE_LINK \"../$<TARGET_SONAME_FILE_NAME:velkfeatures>\" \"\${jni}/libvelkfeatures.so\" SYMBOLIC)
  " COMPONENT runtime)

set(velk_headers ${VELK_FEATURE_HEADERS})
list(TRANSFORM velk_headers REPLACE "^features/" "${VELK_GENERATED}/")
install(FILES ${velk_headers} "${VELK_GENERATED}/velkfeatures_export.h" "${VELK_GENERATED}/version.h"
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

# pkg-config finds the prefix from the .pc file's own place, so the installation can move.
file(RELATIVE_PATH VELK_PC_TO_PREFIX "/prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/prefix")
configure_file(cmake/velkfeatures.pc.in "${CMAKE_CURRENT_BINARY_DIR}/velkfeatures.pc" @ONLY)
install(FILES "${CMAKE_CURRENT_BINARY_DIR}/velkfeatures.pc"
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)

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
  set(VELK_PROPERTIES \"version=${PROJECT_VERSION}
library.relative=${velk_jar_to_lib}
library.path=\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/$<TARGET_SONAME_FILE_NAME:velkfeatures>
\")
  set(VELK_JAR_TOOL \"${Java_JAR_EXECUTABLE}\")
  set(VELK_WORK \"${CMAKE_CURRENT_BINARY_DIR}/install-jar\")
  include(\"${CMAKE_CURRENT_SOURCE_DIR}/cmake/velkfeaturesRewriteJar.cmake\")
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

# Debian packages: `cpack -G DEB` in the build folder writes one per component.
set(CPACK_PACKAGE_NAME libvelkfeatures)
set(CPACK_PACKAGE_VENDOR zel.libvelk)
set(CPACK_PACKAGE_CONTACT "libvelkfeatures developers <velkfeatures@zel.invalid>")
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
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libvelkfeatures${PROJECT_VERSION_MAJOR})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SHLIBDEPS ON)
# A shlibs file, so that packages built against the library get their dependency on it.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_DEV_PACKAGE_NAME libvelkfeatures-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS
  "libvelkfeatures${PROJECT_VERSION_MAJOR} (= ${PROJECT_VERSION}), libopenscenegraph-dev")
set(CPACK_DEBIAN_JAVA_PACKAGE_NAME libvelkfeatures-java)
set(CPACK_DEBIAN_JAVA_PACKAGE_SECTION java)
set(CPACK_DEBIAN_JAVA_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_JAVA_PACKAGE_DEPENDS "libvelkfeatures${PROJECT_VERSION_MAJOR} (= ${PROJECT_VERSION})")
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION "${PROJECT_DESCRIPTION}: the shared library")
set(CPACK_COMPONENT_DEV_DESCRIPTION "${PROJECT_DESCRIPTION}: headers, CMake and pkg-config files")
set(CPACK_COMPONENT_JAVA_DESCRIPTION "${PROJECT_DESCRIPTION}: the Java module zel.libvelk.features")
include(CPack)
