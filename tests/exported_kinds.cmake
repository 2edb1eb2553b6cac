# include(exported_kinds.cmake) in a cmake -P script, then
# velk_exported_kinds(<nm> <library> <out-var>): the kinds that the library creates, by the names of
# its exported create natives (Java_zel_libvelk_features_<Kind>_native_1create<Kind>), so that a
# script's table of kinds can be held against them.
function(velk_exported_kinds nm library out)
  execute_process(COMMAND "${nm}" -D --defined-only "${library}"
    OUTPUT_VARIABLE symbols RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${nm} on ${library} failed")
  endif()
  string(REGEX MATCHALL "Java_zel_libvelk_features_[A-Za-z0-9]+_native_1create" creates "${symbols}")
  set(kinds "")
  foreach(create IN LISTS creates)
    string(REGEX REPLACE "Java_zel_libvelk_features_([A-Za-z0-9]+)_native_1create" "\\1" kind "${create}")
    list(APPEND kinds ${kind})
  endforeach()
  list(REMOVE_DUPLICATES kinds)
  if(NOT kinds)
    message(FATAL_ERROR "${library} exports no create native")
  endif()
  set(${out} "${kinds}" PARENT_SCOPE)
endfunction()
