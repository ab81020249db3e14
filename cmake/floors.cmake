# The floors of the program. Each floor is a library that links only the
# floors below it, and its headers are seen only through its include root:
# a folder of the build tree holding a link to each of the floor's source
# folders under its own path, and nothing else. The root is public, so it
# reaches the floors above through their links and never the floors below;
# an include that runs up a floor names a header no root of the target holds,
# and does not compile.

# kb_include_root(<name> <path>...): the include root <name> that shows the
# given source folders, each with everything under it, and files.
function(kb_include_root name)
  set(root ${CMAKE_BINARY_DIR}/include/${name})
  # Made afresh at every configure: a root of an earlier layout may hold a
  # link where this one wants a folder, and writing through that link would
  # reach into the source tree. Removing unlinks links without following them.
  file(REMOVE_RECURSE ${root})
  foreach(folder IN LISTS ARGN)
    cmake_path(GET folder PARENT_PATH parent)
    file(MAKE_DIRECTORY ${root}/${parent})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  endforeach()
endfunction()

# kb_floor(<name> SHOWS <folder>... [BUILDS <folder>...] [LINKS <floor>...]):
# the floor's library, built from the sources in BUILDS (SHOWS unless given;
# tests, benchmarks and the program's entry left out), with the include root
# that SHOWS the folders, above the floors it LINKS.
function(kb_floor name)
  cmake_parse_arguments(PARSE_ARGV 1 floor "" "" "SHOWS;BUILDS;LINKS")
  if(NOT floor_BUILDS)
    set(floor_BUILDS ${floor_SHOWS})
  endif()
  kb_include_root(${name} ${floor_SHOWS})
  set(sources)
  foreach(folder IN LISTS floor_BUILDS)
    file(GLOB found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp)
    list(FILTER found EXCLUDE REGEX "(_test|_benchmark|/main)\\.cpp$")
    list(APPEND sources ${found})
  endforeach()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${CMAKE_BINARY_DIR}/include/${name})
  target_link_libraries(${name} PUBLIC ${floor_LINKS})

  # Each header compiled on its own with the floor's roots: it holds what it
  # needs, and a header that only floors above include still cannot include
  # up a floor.
  set(checks)
  foreach(folder IN LISTS floor_BUILDS)
    file(GLOB headers RELATIVE ${CMAKE_SOURCE_DIR} CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.h)
    list(FILTER headers EXCLUDE REGEX "_test\\.h$")
    foreach(header IN LISTS headers)
      string(REGEX REPLACE "\\.h$" ".cpp" check ${CMAKE_BINARY_DIR}/header_checks/${header})
      file(CONFIGURE OUTPUT ${check} CONTENT "#include \"${header}\"\n")
      list(APPEND checks ${check})
    endforeach()
  endforeach()
  if(checks)
    add_library(${name}_headers OBJECT ${checks})
    target_link_libraries(${name}_headers PRIVATE ${name})
  endif()
endfunction()

# kb_floor_tests(<name> FOLDERS <folder>... LINKS <target>...): the unit tests
# of a floor, from the *_test.cpp files in its folders, as one executable that
# sees the headers of what it LINKS and no more.
function(kb_floor_tests name)
  cmake_parse_arguments(PARSE_ARGV 1 tests "" "" "FOLDERS;LINKS")
  set(sources)
  foreach(folder IN LISTS tests_FOLDERS)
    file(GLOB found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*_test.cpp)
    list(APPEND sources ${found})
  endforeach()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${tests_LINKS} GTest::gtest GTest::gtest_main Threads::Threads)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
endfunction()
