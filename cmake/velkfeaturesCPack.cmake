# Read by cpack before it packages: every time in the packages is the commit's (dpkg's tools and
# CPack's DEB generator take it from SOURCE_DATE_EPOCH).
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} "${CPACK_VELK_SOURCE_DATE_EPOCH}")
endif()
