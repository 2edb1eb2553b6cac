# Run by cpack after packaging: rewrites the runtime package without the postinst and postrm that
# CPack writes for every shared library (they call ldconfig, which the package's ldconfig trigger
# does instead), and its debug package with an md5sums file of the package's own paths (CPack
# writes the paths of its staging folder there). dpkg-deb sorts the entries and takes its times
# from SOURCE_DATE_EPOCH.
find_program(VELK_DPKG_DEB dpkg-deb REQUIRED)
find_program(VELK_OBJCOPY objcopy REQUIRED)
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  get_filename_component(name "${deb}" NAME)
  if(NOT name MATCHES "^${CPACK_VELK_RUNTIME_PACKAGE}(-dbgsym)?_.*\\.d?deb$")
    continue()
  endif()
  set(root "${CPACK_TOPLEVEL_DIRECTORY}/velk-rewrite")
  file(REMOVE_RECURSE "${root}")
  execute_process(COMMAND "${VELK_DPKG_DEB}" --raw-extract "${deb}" "${root}"
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cannot unpack ${deb}")
  endif()
  file(REMOVE "${root}/DEBIAN/postinst" "${root}/DEBIAN/postrm")
  # The compiler's version strings (.comment) serve nothing at run time; dh_strip drops them too.
  file(GLOB libraries "${root}/usr/lib/*/libvelkfeatures*.so.*.*.*")
  foreach(library IN LISTS libraries)
    execute_process(COMMAND "${VELK_OBJCOPY}" --remove-section=.comment "${library}"
      RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "cannot strip .comment from ${library}")
    endif()
  endforeach()
  file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${root}" "${root}/usr/*")
  set(sums "")
  foreach(f IN LISTS files)
    if(NOT IS_SYMLINK "${root}/${f}")
      file(MD5 "${root}/${f}" sum)
      string(APPEND sums "${sum}  ${f}\n")
    endif()
  endforeach()
  file(WRITE "${root}/DEBIAN/md5sums" "${sums}")
  execute_process(COMMAND "${VELK_DPKG_DEB}" --root-owner-group --build "${root}" "${deb}"
    OUTPUT_QUIET RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cannot write ${deb}")
  endif()
  file(REMOVE_RECURSE "${root}")
endforeach()
