# cmake -DSOURCE=<project folder> -DNM=nm -DLIBRARY=libvelkfeatures.so -P check_docs_kinds.cmake
# The front door and the changelog name every kind that the library creates (its exported create
# natives), in backticks as code: a new kind that the docs forgot fails here by name.
include("${CMAKE_CURRENT_LIST_DIR}/exported_kinds.cmake")
velk_exported_kinds("${NM}" "${LIBRARY}" kinds)
foreach(doc IN ITEMS README.md CHANGELOG.md)
  file(READ "${SOURCE}/${doc}" text)
  foreach(kind IN LISTS kinds)
    string(FIND "${text}" "`${kind}`" at)
    if(at EQUAL -1)
      message(SEND_ERROR "${doc} does not name the kind `${kind}`, which the library creates")
    endif()
  endforeach()
endforeach()
message(STATUS "README.md and CHANGELOG.md name every kind: ${kinds}")
