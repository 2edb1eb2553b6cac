# cmake -DFILE=converted.osgt -DNM=nm -DLIBRARY=libvelkfeatures.so -P check_converted_scene.cmake
# Checks that a scene written with one feature of each kind (write_scene.cpp), after a round
# through osgconv, still holds one Geode node for each kind that the library creates (its
# exported create natives, read with nm) with the drawable and the data that tell the kinds apart.
# A kind that the library creates and the table below lacks fails the check by name.
if(NOT EXISTS "${FILE}")
  message(FATAL_ERROR "osgconv wrote no ${FILE}")
endif()
file(READ "${FILE}" scene)

# What each kind's feature of write_scene.cpp looks like after osgconv: its drawable's class, and
# patterns that each occur once, with what they mean.
set(drawable_Point3D "osg::Geometry")
set(patterns_Point3D
  "vector 1 {[ \t\r\n]*1 2 3[ \t]*[\r\n]" "vertex arrays holding the point at (1, 2, 3)")
set(drawable_PointSet3D "osg::Geometry")
set(patterns_PointSet3D
  "vector 3 {[ \t\r\n]*0 0 0[ \t\r\n]+1 0 0[ \t\r\n]+0 1 0[ \t]*[\r\n]"
  "vertex arrays holding the set's three points in order")
set(drawable_PointCloud3D "osg::Geometry")
set(patterns_PointCloud3D
  "vector 2 {[ \t\r\n]*4 5 6[ \t\r\n]+7 8 9[ \t]*[\r\n]"
  "vertex arrays holding the cloud's two points in order"
  "osg::Vec4ubArray[ \t]*{" "colour arrays of packed bytes (the cloud's)"
  "vector 2 {[ \t\r\n]*255 0 255 255[ \t\r\n]+0 0 255 255[ \t]*[\r\n]"
  "colour arrays holding the cloud's two colours")
set(drawable_Polyline3D "osg::Geometry")
set(patterns_Polyline3D
  "vector 4 {[ \t\r\n]*-1 -2 0[ \t\r\n]+3 -2 0[ \t\r\n]+3 4 0[ \t\r\n]+-1 4 5[ \t]*[\r\n]"
  "vertex arrays holding the line's four vertices in order"
  "Mode LINE_STRIP" "line strips (the line's primitive)"
  "osg::LineWidth[ \t]*{[ \t\r\n]*UniqueID [0-9]+[ \t\r\n]+Width 3[ \t\r\n]"
  "line widths of 3 (the line's)")
set(drawable_Text "osgText::Text")
set(patterns_Text
  "osgconv label" "label strings"
  "BackdropType OUTLINE" "outline backdrops")

include("${CMAKE_CURRENT_LIST_DIR}/../exported_kinds.cmake")
velk_exported_kinds("${NM}" "${LIBRARY}" kinds)
list(LENGTH kinds kind_count)

function(expect_count pattern want what)
  string(REGEX MATCHALL "${pattern}" found "${scene}")
  list(LENGTH found n)
  if(NOT n EQUAL want)
    message(SEND_ERROR "${FILE}: ${n} ${what} (pattern '${pattern}'), expected ${want}")
  endif()
endfunction()

set(drawables "")
foreach(kind IN LISTS kinds)
  if(NOT DEFINED drawable_${kind})
    message(SEND_ERROR "the library creates the kind ${kind}, which check_converted_scene.cmake "
      "does not know: add its drawable_${kind} and patterns_${kind} (and its fill in write_scene.cpp)")
    continue()
  endif()
  list(APPEND drawables ${drawable_${kind}})
  set(rows ${patterns_${kind}})
  while(rows)
    list(POP_FRONT rows pattern what)
    expect_count("${pattern}" 1 "${what} (${kind})")
  endwhile()
endforeach()

expect_count("osg::Geode[ \t]*{" ${kind_count} "Geode nodes, one for each kind: ${kinds}")
foreach(class IN ITEMS osg::Geometry osgText::Text)
  set(want 0)
  foreach(d IN LISTS drawables)
    if(d STREQUAL class)
      math(EXPR want "${want} + 1")
    endif()
  endforeach()
  expect_count("${class}[ \t]*{" ${want} "${class} drawables")
endforeach()
expect_count("osg::Point[ \t]*{" 1 "point-size attributes of the host's root")
# The host's point size comes without point smoothing, which would round and blur every point.
expect_count("GL_POINT_SMOOTH" 0 "point smoothing modes")
