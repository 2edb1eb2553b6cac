# Run by cpack after packaging: rewrites every package with dpkg-deb, each with an md5sums file
# of the package's own paths (CPack writes the paths of its staging folder there for a debug
# package); each runtime package without the postinst and postrm that CPack writes for every
# shared library (they call ldconfig, which the package's ldconfig trigger does instead), and its
# debug package with its documentation (the runtime package's copyright and changelog) and its
# .debug files not executable. Each mode in what it rewrites is set here, whatever the umask.
# dpkg-deb sorts the entries, takes its times from SOURCE_DATE_EPOCH and gives the ar members
# fixed modes.
find_program(VELK_DPKG_DEB dpkg-deb REQUIRED)
find_program(VELK_OBJCOPY objcopy REQUIRED)
set(velk_dir_mode OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
  WORLD_EXECUTE)
set(velk_file_mode OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
list(JOIN CPACK_VELK_RUNTIME_PACKAGES "|" velk_runtime)
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  get_filename_component(name "${deb}" NAME)
  if(NOT name MATCHES "^([^_]+)_.*\\.d?deb$")
    continue()
  endif()
  set(package "${CMAKE_MATCH_1}")
  # Every package is written again by dpkg-deb, whose ar members have fixed modes: CPack's take
  # the umask's, so that packages made under two umasks would differ in their ar headers.
  set(runtime "")
  set(debug "")
  if(package MATCHES "^(${velk_runtime})(-dbgsym)?$")
    set(runtime "${CMAKE_MATCH_1}")
    set(debug "${CMAKE_MATCH_2}")
  endif()
  set(root "${CPACK_TOPLEVEL_DIRECTORY}/velk-rewrite")
  file(REMOVE_RECURSE "${root}")
  execute_process(COMMAND "${VELK_DPKG_DEB}" --raw-extract "${deb}" "${root}"
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cannot unpack ${deb}")
  endif()
  if(runtime)
    file(REMOVE "${root}/DEBIAN/postinst" "${root}/DEBIAN/postrm")
  endif()
  # The compiler's version strings (.comment) serve nothing at run time; dh_strip drops them too.
  file(GLOB libraries "${root}/usr/lib/*/lib*.so.*.*.*")
  foreach(library IN LISTS libraries)
    execute_process(COMMAND "${VELK_OBJCOPY}" --remove-section=.comment "${library}"
      RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "cannot strip .comment from ${library}")
    endif()
  endforeach()
  if(debug)
    file(GLOB_RECURSE debug_files LIST_DIRECTORIES false "${root}/usr/lib/debug/*.debug")
    file(CHMOD ${debug_files} FILE_PERMISSIONS ${velk_file_mode})
    # The documentation is the runtime package's, as dh_installdocs links it: a debug package
    # holds nothing but debugging information, and depends on its package's very version.
    file(MAKE_DIRECTORY "${root}/usr/share/doc")
    file(CREATE_LINK "${runtime}" "${root}/usr/share/doc/${package}" SYMBOLIC)
  endif()
  file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${root}" "${root}/usr/*")
  set(sums "")
  foreach(f IN LISTS files)
    if(NOT IS_SYMLINK "${root}/${f}")
      file(MD5 "${root}/${f}" sum)
      string(APPEND sums "${sum}  ${f}\n")
    endif()
  endforeach()
  file(WRITE "${root}/DEBIAN/md5sums" "${sums}")
  file(GLOB control LIST_DIRECTORIES false "${root}/DEBIAN/*")
  file(CHMOD ${control} FILE_PERMISSIONS ${velk_file_mode})
  file(GLOB_RECURSE folders LIST_DIRECTORIES true "${root}/*")
  foreach(folder IN ITEMS "${root}" LISTS folders)
    if(IS_DIRECTORY "${folder}" AND NOT IS_SYMLINK "${folder}")
      file(CHMOD "${folder}" DIRECTORY_PERMISSIONS ${velk_dir_mode})
    endif()
  endforeach()
  execute_process(COMMAND "${VELK_DPKG_DEB}" --root-owner-group --build "${root}" "${deb}"
    OUTPUT_QUIET RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cannot write ${deb}")
  endif()
  file(REMOVE_RECURSE "${root}")
endforeach()
