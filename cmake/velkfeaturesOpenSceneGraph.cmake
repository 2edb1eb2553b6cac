# FindOpenSceneGraph gives variables only. velkfeatures_openscenegraph_target(<target>
# <components>...) wraps those of some components, once, in an imported target to link to.
# velkfeatures::OpenSceneGraph holds what the library links, for the library, its tests and
# installed consumers. The installed package's config file has found OpenSceneGraph already
# (velkfeatures_OpenSceneGraph_found), with every component that its targets need: finding it
# again would report it twice, and FindOpenSceneGraph would list every library twice; the target
# then takes its components' own libraries from what was found.
function(velkfeatures_openscenegraph_target target)
  if(TARGET ${target})
    return()
  endif()
  if(NOT velkfeatures_OpenSceneGraph_found)
    find_package(OpenSceneGraph 3.6 REQUIRED COMPONENTS ${ARGN})
    set(libraries "${OPENSCENEGRAPH_LIBRARIES}")
  else()
    set(libraries "")
    foreach(component IN LISTS ARGN)
      string(TOUPPER ${component} upper)
      # FindOpenThreads sets OPENTHREADS_LIBRARY alone.
      if(DEFINED ${upper}_LIBRARIES)
        list(APPEND libraries ${${upper}_LIBRARIES})
      else()
        list(APPEND libraries ${${upper}_LIBRARY})
      endif()
    endforeach()
  endif()
  add_library(${target} INTERFACE IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${OPENSCENEGRAPH_INCLUDE_DIRS}"
    INTERFACE_LINK_LIBRARIES "${libraries}")
endfunction()

velkfeatures_openscenegraph_target(velkfeatures::OpenSceneGraph osg osgText OpenThreads)
