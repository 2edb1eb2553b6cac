# CMake's FindJNI does not find this JDK's headers unless JAVA_HOME is set: derive it from the
# javac on PATH when the environment does not give it.
if(NOT DEFINED ENV{JAVA_HOME} OR "$ENV{JAVA_HOME}" STREQUAL "")
  find_program(VELK_JAVAC javac REQUIRED)
  file(REAL_PATH "${VELK_JAVAC}" _velk_javac)
  get_filename_component(_velk_java_bin "${_velk_javac}" DIRECTORY)
  get_filename_component(_velk_java_home "${_velk_java_bin}" DIRECTORY)
  set(ENV{JAVA_HOME} "${_velk_java_home}")
  message(STATUS "JAVA_HOME not set; using ${_velk_java_home}")
endif()
