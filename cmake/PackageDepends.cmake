# SPDX-License-Identifier: GPL-3.0-or-later
# Read by cpack. The program opens FFmpeg's, libcurl's, libnm's, libsecret's,
# the sound libraries', PipeWire's, TurboJPEG's, libXext's and OpenCV's
# libraries at their first call (cmake/DeferredLibraries.cmake), so they are
# not among its linked libraries and dpkg-shlibdeps does not find them: their
# packages are added here, each with the least version its shlibs file asks
# for, as dpkg-shlibdeps would.
cmake_policy(SET CMP0057 NEW)  # IN_LIST, in cpack's own scope
if(NOT CPACK_GENERATOR STREQUAL "DEB" OR NOT CPACK_OVERHEAD_DEFERRED_LIBRARIES)
  return()
endif()
find_program(OVERHEAD_DPKG_QUERY dpkg-query)
if(NOT OVERHEAD_DPKG_QUERY)
  message(FATAL_ERROR "dpkg-query is needed to name the packages of ${CPACK_OVERHEAD_DEFERRED_LIBRARIES}")
endif()
set(overhead_depends "")
foreach(file IN LISTS CPACK_OVERHEAD_DEFERRED_LIBRARIES)
  file(REAL_PATH "${file}" real)
  # A file named by its soname gives the version itself (OpenCV's real files
  # go by the release, libopencv_core.so.4.6.0 of soname libopencv_core.so.406).
  get_filename_component(named "${file}" NAME)
  if(NOT named MATCHES "^(.+)\\.so\\.([0-9]+)$")
    get_filename_component(named "${real}" NAME)
  endif()
  if(NOT named MATCHES "^(.+)\\.so\\.([0-9]+)")
    message(FATAL_ERROR "no soname version in ${real}")
  endif()
  set(library "${CMAKE_MATCH_1}")
  set(major "${CMAKE_MATCH_2}")
  execute_process(COMMAND ${OVERHEAD_DPKG_QUERY} -S "${real}"
                  OUTPUT_VARIABLE owner RESULT_VARIABLE rc ERROR_QUIET)
  if(NOT rc EQUAL 0 OR NOT owner MATCHES "^([^:, \n]+)")
    message(FATAL_ERROR "no package holds ${real}")
  endif()
  set(package "${CMAKE_MATCH_1}")
  set(dependency "${package}")
  execute_process(COMMAND ${OVERHEAD_DPKG_QUERY} --control-show "${package}" shlibs
                  OUTPUT_VARIABLE shlibs RESULT_VARIABLE rc ERROR_QUIET)
  # A line "<library> <major> <dependency>", such as "libcurl 4 libcurl4 (>= 7.16.2)".
  string(REGEX REPLACE "[][+.*?^$()|\\\\]" "\\\\\\0" library_pattern "${library}")
  if(rc EQUAL 0 AND shlibs MATCHES "(^|\n)${library_pattern} ${major} ([^\n]+)")
    set(dependency "${CMAKE_MATCH_2}")
  endif()
  if(NOT dependency IN_LIST overhead_depends)
    list(APPEND overhead_depends "${dependency}")
  endif()
endforeach()
if(CPACK_DEBIAN_PACKAGE_DEPENDS)
  list(PREPEND overhead_depends "${CPACK_DEBIAN_PACKAGE_DEPENDS}")
endif()
list(JOIN overhead_depends ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
