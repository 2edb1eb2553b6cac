# FindOpenSceneGraph gives variables only. velkfeatures_openscenegraph_target(<target>
# <components>...) wraps those of some components, once, in an imported target to link to.
# velkfeatures::OpenSceneGraph holds what the library links, for the library, its tests and
# installed consumers. The installed package's config file has found OpenSceneGraph already
# (velkfeatures_OpenSceneGraph_found): finding it again would report it twice, and
# FindOpenSceneGraph would list every library twice.
function(velkfeatures_openscenegraph_target target)
  if(TARGET ${target})
    return()
  endif()
  if(NOT velkfeatures_OpenSceneGraph_found)
    find_package(OpenSceneGraph 3.6 REQUIRED COMPONENTS ${ARGN})
  endif()
  add_library(${target} INTERFACE IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${OPENSCENEGRAPH_INCLUDE_DIRS}"
    INTERFACE_LINK_LIBRARIES "${OPENSCENEGRAPH_LIBRARIES}")
endfunction()

velkfeatures_openscenegraph_target(velkfeatures::OpenSceneGraph osg osgText OpenThreads)
