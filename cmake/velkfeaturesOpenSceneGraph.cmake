# FindOpenSceneGraph gives variables only. velkfeatures_openscenegraph_target(<target>
# <components>...) wraps those of some components, once, in an imported target to link to.
# velkfeatures::OpenSceneGraph holds what the library links, for the library, its tests and
# installed consumers.
function(velkfeatures_openscenegraph_target target)
  if(TARGET ${target})
    return()
  endif()
  find_package(OpenSceneGraph 3.6 REQUIRED COMPONENTS ${ARGN})
  add_library(${target} INTERFACE IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${OPENSCENEGRAPH_INCLUDE_DIRS}"
    INTERFACE_LINK_LIBRARIES "${OPENSCENEGRAPH_LIBRARIES}")
endfunction()

velkfeatures_openscenegraph_target(velkfeatures::OpenSceneGraph osg osgText OpenThreads)
