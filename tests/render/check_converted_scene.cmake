# cmake -DFILE=converted.osgt -DNM=nm -DLIBRARY=libvelkfeatures.so -P check_converted_scene.cmake
# Checks that a scene written with one feature of each kind (write_scene.cpp), after a round
# through osgconv, still holds one Geode node for each kind that the library creates (its
# exported create natives, read with nm) with the drawable and the data that tell the kinds apart.
# write_scene.cpp names each feature by its kind, so the scene splits into each feature's block
# (from its Geode to the next), and each kind's patterns are counted within its own block: what
# another kind holds too (packed colours, say) cannot break a row. A kind that the library
# creates and the table below lacks, or holds without patterns, fails the check by name.
cmake_minimum_required(VERSION 3.25)
if(NOT EXISTS "${FILE}")
  message(FATAL_ERROR "osgconv wrote no ${FILE}")
endif()
file(READ "${FILE}" scene)

# What each kind's feature of write_scene.cpp looks like after osgconv: its drawable's class, and
# patterns that each occur once in its block, with what they mean.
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

# The count of pattern in text must be want.
function(expect_count text pattern want what)
  string(REGEX MATCHALL "${pattern}" found "${text}")
  list(LENGTH found n)
  if(NOT n EQUAL want)
    message(SEND_ERROR "${FILE}: ${n} ${what} (pattern '${pattern}'), expected ${want}")
  endif()
endfunction()

# Each Geode's block, from its "osg::Geode {" to the next one (the last to the end of the file),
# as block_<name> by the Name that the Geode has; the names in geode_names.
set(geode "osg::Geode {")
string(LENGTH "${geode}" geode_length)
set(geode_names "")
string(FIND "${scene}" "${geode}" at)
if(at LESS 0)
  set(rest "")
else()
  string(SUBSTRING "${scene}" ${at} -1 rest)
endif()
while(NOT rest STREQUAL "")
  string(SUBSTRING "${rest}" ${geode_length} -1 after)
  string(FIND "${after}" "${geode}" next)
  if(next LESS 0)
    set(block "${rest}")
    set(rest "")
  else()
    math(EXPR end "${next} + ${geode_length}")
    string(SUBSTRING "${rest}" 0 ${end} block)
    string(SUBSTRING "${rest}" ${end} -1 rest)
  endif()
  if(block MATCHES "^osg::Geode {[ \t\r\n]+UniqueID [0-9]+[ \t\r\n]+Name \"([^\"]*)\"")
    set(name "${CMAKE_MATCH_1}")
  else()
    string(SUBSTRING "${block}" 0 80 start)
    message(SEND_ERROR "${FILE}: a Geode without a name, where write_scene.cpp names each "
      "feature by its kind: ${start}")
    continue()
  endif()
  if(name IN_LIST geode_names)
    message(SEND_ERROR "${FILE}: two Geodes named ${name}")
  endif()
  list(APPEND geode_names "${name}")
  set(block_${name} "${block}")
endwhile()

set(drawable_classes "")
foreach(kind IN LISTS kinds)
  if(DEFINED drawable_${kind})
    list(APPEND drawable_classes "${drawable_${kind}}")
  endif()
endforeach()
list(REMOVE_DUPLICATES drawable_classes)

foreach(kind IN LISTS kinds)
  if(NOT DEFINED drawable_${kind})
    message(SEND_ERROR "the library creates the kind ${kind}, which check_converted_scene.cmake "
      "does not know: add its drawable_${kind} and patterns_${kind} (and its fill in write_scene.cpp)")
    continue()
  endif()
  set(rows ${patterns_${kind}})
  list(LENGTH rows row_count)
  math(EXPR odd "${row_count} % 2")
  if(row_count EQUAL 0 OR odd)
    message(SEND_ERROR "check_converted_scene.cmake knows the kind ${kind} without its patterns: "
      "add to patterns_${kind} pairs of a pattern that occurs once in its feature's block and "
      "what it means, the data that tell ${kind} apart after osgconv")
    continue()
  endif()
  if(NOT kind IN_LIST geode_names)
    message(SEND_ERROR "${FILE}: no Geode named ${kind} (write_scene.cpp names each feature by "
      "its kind); Geodes: ${geode_names}")
    continue()
  endif()
  foreach(class IN LISTS drawable_classes)
    set(want 0)
    if(class STREQUAL drawable_${kind})
      set(want 1)
    endif()
    expect_count("${block_${kind}}" "${class}[ \t]*{" ${want} "${class} drawables (${kind})")
  endforeach()
  while(rows)
    list(POP_FRONT rows pattern what)
    expect_count("${block_${kind}}" "${pattern}" 1 "${what} (${kind})")
  endwhile()
endforeach()
foreach(name IN LISTS geode_names)
  if(NOT name IN_LIST kinds)
    message(SEND_ERROR "${FILE}: a Geode named ${name}, which is no kind that the library "
      "creates: ${kinds}")
  endif()
endforeach()

expect_count("${scene}" "osg::Geode[ \t]*{" ${kind_count} "Geode nodes, one for each kind: ${kinds}")
expect_count("${scene}" "osg::Point[ \t]*{" 1 "point-size attributes of the host's root")
# The host's point size comes without point smoothing, which would round and blur every point.
expect_count("${scene}" "GL_POINT_SMOOTH" 0 "point smoothing modes")
