# Included by the install scripts. velk_make_directories(<folder>...): makes each folder that does
# not exist yet, and every missing folder above it, with mode 0755 whatever the umask of whoever
# installs; folders that exist keep their mode.
function(velk_make_directories)
  foreach(dir IN LISTS ARGN)
    set(missing "")
    set(at "${dir}")
    while(NOT EXISTS "${at}")
      list(PREPEND missing "${at}")
      get_filename_component(at "${at}" DIRECTORY)
    endwhile()
    foreach(folder IN LISTS missing)
      file(MAKE_DIRECTORY "${folder}")
      file(CHMOD "${folder}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
        GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    endforeach()
  endforeach()
endfunction()
