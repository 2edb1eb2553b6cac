# Run at install time: replaces the installed jar's velkfeatures.properties by VELK_PROPERTIES.
set(entry zel/libvelk/features/velkfeatures.properties)
file(REMOVE_RECURSE "${VELK_WORK}")
file(WRITE "${VELK_WORK}/${entry}" "${VELK_PROPERTIES}")
execute_process(COMMAND "${VELK_JAR_TOOL}" --update --file "${VELK_JAR}" -C "${VELK_WORK}" ${entry}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cannot write where the library is into ${VELK_JAR}")
endif()
