# Run by cpack after it has installed each component into its staging folder, before it packages
# them: the folders that cpack itself made there (the prefix, /usr) get mode 0755, as those that
# the installation makes, whatever the umask of whoever packages.
file(GLOB velk_prefixes LIST_DIRECTORIES true "${CPACK_TEMPORARY_DIRECTORY}/*/usr")
foreach(prefix IN LISTS velk_prefixes)
  file(CHMOD "${prefix}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
    GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endforeach()
