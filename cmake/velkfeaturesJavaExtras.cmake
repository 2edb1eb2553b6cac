# velk_java_extras(<name> MODULE <name> SOURCE_DIR <folder> SOURCES <files>... [CLASSPATH <jars>...]
#                  [DOCLINT <groups>] [DEPENDS <targets>...]): the sources and javadoc jars of a
# jar, PROJECT_BINARY_DIR/<name>-<version>-sources.jar and -javadoc.jar, for IDEs and the Maven
# artifact, built by the target <name>-java-extras. The sources jar is an OSGi source bundle of
# MODULE, as IDEs and lintian recognise one; javadoc writes the pages into the current build
# folder's javadoc/, with the doclint groups given (default all) and fails on any warning.
function(velk_java_extras name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "MODULE;SOURCE_DIR;DOCLINT" "SOURCES;CLASSPATH;DEPENDS")
  if(NOT arg_DOCLINT)
    set(arg_DOCLINT all)
  endif()
  set(base "${PROJECT_BINARY_DIR}/${name}-${PROJECT_VERSION}")
  set(out "${CMAKE_CURRENT_BINARY_DIR}")
  list(TRANSFORM arg_SOURCES PREPEND "${CMAKE_CURRENT_SOURCE_DIR}/" OUTPUT_VARIABLE files)
  set(classpath "")
  if(arg_CLASSPATH)
    string(REPLACE ";" ":" path "${arg_CLASSPATH}")
    set(classpath -classpath "${path}")
  endif()
  set(script "${CMAKE_COMMAND}" "-DVELK_JAR_TOOL=${Java_JAR_EXECUTABLE}"
    "-DVELK_JAR_DATE=${VELK_JAR_DATE}" "-DVELK_LICENSE=${PROJECT_SOURCE_DIR}/LICENSE")
  set(jar_cmake "${PROJECT_SOURCE_DIR}/cmake/velkfeaturesJar.cmake")
  file(CONFIGURE OUTPUT "${out}/${name}-sources.manifest" CONTENT
    "Manifest-Version: 1.0
Bundle-ManifestVersion: 2
Bundle-SymbolicName: ${arg_MODULE}.source
Bundle-Version: ${PROJECT_VERSION}
Eclipse-SourceBundle: ${arg_MODULE};version=\"${PROJECT_VERSION}\"
")
  add_custom_command(OUTPUT "${base}-sources.jar"
    COMMAND ${script} "-DVELK_JAR=${base}-sources.jar" "-DVELK_MANIFEST=${out}/${name}-sources.manifest"
      "-DVELK_FROM_DIR=${arg_SOURCE_DIR}" "-DVELK_WORK=${out}/sources-jar" -P "${jar_cmake}"
    DEPENDS ${files} "${PROJECT_SOURCE_DIR}/LICENSE" "${jar_cmake}" "${out}/${name}-sources.manifest"
    VERBATIM)
  add_custom_command(OUTPUT "${base}-javadoc.jar"
    COMMAND "${CMAKE_COMMAND}" -E rm -rf "${out}/javadoc"
    COMMAND "${Java_JAVADOC_EXECUTABLE}" -quiet -notimestamp --release 17 -Xdoclint:${arg_DOCLINT}
      -Werror ${classpath} -d "${out}/javadoc" ${files}
    COMMAND ${script} "-DVELK_JAR=${base}-javadoc.jar" "-DVELK_FROM_DIR=${out}/javadoc"
      "-DVELK_WORK=${out}/javadoc-jar" -P "${jar_cmake}"
    DEPENDS ${files} ${arg_DEPENDS} "${PROJECT_SOURCE_DIR}/LICENSE" "${jar_cmake}" VERBATIM)
  add_custom_target(${name}-java-extras ALL DEPENDS "${base}-sources.jar" "${base}-javadoc.jar")
endfunction()
