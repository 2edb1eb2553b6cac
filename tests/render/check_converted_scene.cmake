# cmake -DFILE=converted.osgt -P check_converted_scene.cmake
# Checks that a scene written with one Point3D, one PointSet3D of 3 points and one Text, after a
# round through osgconv, still holds three Geode nodes with two Geometry and one osgText::Text
# drawables and the data that tells them apart.
if(NOT EXISTS "${FILE}")
  message(FATAL_ERROR "osgconv wrote no ${FILE}")
endif()
file(READ "${FILE}" scene)

function(expect_count pattern want what)
  string(REGEX MATCHALL "${pattern}" found "${scene}")
  list(LENGTH found n)
  if(NOT n EQUAL want)
    message(SEND_ERROR "${FILE}: ${n} ${what} (pattern '${pattern}'), expected ${want}")
  endif()
endfunction()

expect_count("osg::Geode[ \t]*{" 3 "Geode nodes")
expect_count("osg::Geometry[ \t]*{" 2 "Geometry drawables")
expect_count("osgText::Text[ \t]*{" 1 "osgText::Text drawables")
# The point's vertex array of 1 and the set's of 3, the label's string, the outline backdrop.
expect_count("vector 1 {[ \t\r\n]*1 2 3[ \t]*[\r\n]" 1 "vertex arrays holding the point at (1, 2, 3)")
expect_count("vector 3 {[ \t\r\n]*0 0 0[ \t\r\n]+1 0 0[ \t\r\n]+0 1 0[ \t]*[\r\n]" 1
  "vertex arrays holding the set's three points in order")
expect_count("osgconv label" 1 "label strings")
expect_count("BackdropType OUTLINE" 1 "outline backdrops")
expect_count("osg::Point[ \t]*{" 1 "point-size attributes of the host's root")
# The host's point size comes without point smoothing, which would round and blur every point.
expect_count("GL_POINT_SMOOTH" 0 "point smoothing modes")
