# Writes a jar whose bytes depend on its content alone: every entry dated VELK_JAR_DATE (the
# commit's time), the entries in sorted order, META-INF/LICENSE added. Run with cmake -P, or
# included from an install script.
#   VELK_JAR_TOOL   the JDK's jar
#   VELK_JAR        the jar to write
#   VELK_JAR_DATE   ISO-8601 time of every entry
#   VELK_LICENSE    the licence file, written as META-INF/LICENSE
#   VELK_WORK       a scratch folder
#   VELK_FROM_DIR   the files of the jar; or VELK_FROM_JAR, a jar whose entries are taken
#   VELK_ENTRY, VELK_ENTRY_CONTENT   optionally, one entry written with this content
#   VELK_MANIFEST   optionally, the manifest, when the files hold none
file(REMOVE_RECURSE "${VELK_WORK}")
file(MAKE_DIRECTORY "${VELK_WORK}")
if(DEFINED VELK_FROM_JAR)
  execute_process(COMMAND "${VELK_JAR_TOOL}" --extract --file "${VELK_FROM_JAR}"
    WORKING_DIRECTORY "${VELK_WORK}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cannot read ${VELK_FROM_JAR}")
  endif()
else()
  file(COPY "${VELK_FROM_DIR}/" DESTINATION "${VELK_WORK}")
endif()
if(DEFINED VELK_ENTRY)
  file(WRITE "${VELK_WORK}/${VELK_ENTRY}" "${VELK_ENTRY_CONTENT}")
endif()
configure_file("${VELK_LICENSE}" "${VELK_WORK}/META-INF/LICENSE" COPYONLY)
set(manifest)
if(DEFINED VELK_MANIFEST)
  configure_file("${VELK_MANIFEST}" "${VELK_WORK}/META-INF/MANIFEST.MF" COPYONLY)
endif()
if(EXISTS "${VELK_WORK}/META-INF/MANIFEST.MF")
  file(RENAME "${VELK_WORK}/META-INF/MANIFEST.MF" "${VELK_WORK}.MF")
  set(manifest "--manifest=${VELK_WORK}.MF")
endif()
# GLOB_RECURSE sorts its result, so the order is that of the names, not of the file system.
file(GLOB_RECURSE entries LIST_DIRECTORIES false RELATIVE "${VELK_WORK}" "${VELK_WORK}/*")
file(REMOVE "${VELK_JAR}")
execute_process(COMMAND "${VELK_JAR_TOOL}" --create "--date=${VELK_JAR_DATE}" --file "${VELK_JAR}"
    ${manifest} ${entries}
  WORKING_DIRECTORY "${VELK_WORK}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cannot write ${VELK_JAR}")
endif()
# Readable by all, whatever the umask of whoever builds or installs.
file(CHMOD "${VELK_JAR}" FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
file(REMOVE_RECURSE "${VELK_WORK}" "${VELK_WORK}.MF")
