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

# The floors' order, for the include check (.ci/check-includes), which reads
# it from the build as floors.txt: a line "<rank> <folder>" for each folder of
# a floor, a floor's rank one above the highest floor it links. Folders of one
# rank are neighbours, neither of which may include the other.
#
# kb_rank(<out> <floor>...): the rank of a floor standing on the given ones.
function(kb_rank out)
  set(rank -1)
  foreach(below IN LISTS ARGN)
    get_property(below_rank GLOBAL PROPERTY KB_RANK_${below})
    if(NOT "${below_rank}" STREQUAL "" AND below_rank GREATER rank)
      set(rank ${below_rank})
    endif()
  endforeach()
  math(EXPR rank "${rank} + 1")
  set(${out} ${rank} PARENT_SCOPE)
endfunction()

# kb_record_floor(<name> <rank> <folder>...): the floor's rank, and its folders
# for floors.txt.
function(kb_record_floor name rank)
  set_property(GLOBAL PROPERTY KB_RANK_${name} ${rank})
  foreach(folder IN LISTS ARGN)
    set_property(GLOBAL APPEND PROPERTY KB_FLOOR_LINES "${rank} ${folder}")
  endforeach()
endfunction()

# kb_write_floors(): floors.txt in the build tree, once every floor is known.
function(kb_write_floors)
  get_property(lines GLOBAL PROPERTY KB_FLOOR_LINES)
  list(JOIN lines "\n" text)
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/floors.txt CONTENT "${text}\n" @ONLY)
endfunction()

# kb_floor(<name> SHOWS <folder>... [BUILDS <folder>...] [LINKS <floor>...]
#          [PARTS <part>[:<part it stands on>...]...]):
# the floor's library, built from the sources in BUILDS (SHOWS unless given;
# tests, benchmarks and the program's entry left out), with the include root
# that SHOWS the folders, above the floors it LINKS. PARTS are sub-folders of
# its one folder with an order of their own (the console's): each stands on
# the parts named after its colon, and the folder's own files on them all.
function(kb_floor name)
  cmake_parse_arguments(PARSE_ARGV 1 floor "" "" "SHOWS;BUILDS;LINKS;PARTS")
  if(NOT floor_BUILDS)
    set(floor_BUILDS ${floor_SHOWS})
  endif()
  kb_rank(rank ${floor_LINKS})
  set(parts)
  foreach(entry IN LISTS floor_PARTS)
    string(REPLACE ":" ";" entry "${entry}")
    list(POP_FRONT entry part)
    set(stands_on)
    foreach(below IN LISTS entry)
      list(APPEND stands_on ${name}/${below})
    endforeach()
    set(part_rank ${rank})
    if(stands_on)
      kb_rank(part_rank ${stands_on})
    endif()
    kb_record_floor(${name}/${part} ${part_rank} ${floor_SHOWS}/${part})
    list(APPEND parts ${name}/${part})
    list(APPEND floor_BUILDS ${floor_SHOWS}/${part})
  endforeach()
  if(parts)
    kb_rank(rank ${parts})
  endif()
  kb_record_floor(${name} ${rank} ${floor_SHOWS})
  # Every folder the floor builds, for its tests.
  set(${name}_FOLDERS ${floor_BUILDS} PARENT_SCOPE)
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
