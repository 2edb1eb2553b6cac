# FindOpenSceneGraph gives variables only; wrap them once in imported targets that the library,
# its tests and installed consumers link to. An installed package has found it already, through
# find_dependency.
if(NOT TARGET velkfeatures::OpenSceneGraph)
  if(NOT OPENSCENEGRAPH_FOUND)
    find_package(OpenSceneGraph 3.6 REQUIRED COMPONENTS osg osgText OpenThreads)
  endif()
  add_library(velkfeatures::OpenSceneGraph INTERFACE IMPORTED)
  set_target_properties(velkfeatures::OpenSceneGraph PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${OPENSCENEGRAPH_INCLUDE_DIRS}"
    INTERFACE_LINK_LIBRARIES "${OPENSCENEGRAPH_LIBRARIES}")
endif()
