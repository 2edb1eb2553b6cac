# cmake -DROOT=<tests folder> -DLIST=<test_sources.txt> -P check_test_sources.cmake
# Fails for every C++ test file (*_test.cpp) and JUnit test class (*Test.java) under ROOT that is
# no source of a test program that CTest runs (LIST, written by tests/CMakeLists.txt): its tests
# would never run, and nothing else would say so.
cmake_minimum_required(VERSION 3.25)
file(STRINGS "${LIST}" registered)
if(NOT registered)
  message(FATAL_ERROR "${LIST} names no test source")
endif()
file(GLOB_RECURSE found "${ROOT}/*_test.cpp" "${ROOT}/*Test.java")
set(checked 0)
foreach(file IN LISTS found)
  math(EXPR checked "${checked} + 1")
  if(NOT file IN_LIST registered)
    file(RELATIVE_PATH shown "${ROOT}/.." "${file}")
    message(SEND_ERROR "${shown} is in no test program that CTest runs: add it to the sources "
      "of one in its folder's CMakeLists.txt (add_executable with velk_test_environment, or "
      "velk_add_java_test)")
  endif()
endforeach()
message(STATUS "${checked} test files, each in a test program")
