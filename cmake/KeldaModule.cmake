# Declaring a library, and what the targets that use it see of it.
#
# The rule: the headers at the top of a library's folder are its interface, spelled by their
# path from the source tree ("corvex/EnvironVar.h"); its sub-folders ("corvex/log/") are
# private: only the library's own sources, its own tests and its own benchmarks include them.
# No target has the whole tree as an include root; a target sees its own folders and the
# interfaces of what it links. Every symbol is hidden unless its header exports it
# (PLATFORM_API_BEGIN/END, LINDRA_API, CORVEX_API): what a shared library does not export, no
# program can come to depend on.
#
#   kelda_library(<name> SHARED|STATIC|INTERFACE
#                 [FOLDERS <dir>...]       the library's folders (default: the calling folder)
#                 [SOURCES <file>...]      default: every .cpp under FOLDERS outside tests/
#                 [HEADERS <file>...]      the interface, where it is not every top-level header
#                 [PUBLIC <target>...]     linked, and seen by the library's users as well
#                 [PRIVATE <target>...]    linked, for the library's own sources only
#                 [ROOT <dir>]             where header paths are spelled from (default: the tree)
#                 [INSTALL_HEADERS])       install the interface also of a static library
#
# A module is then three lines, for example:
#   kelda_library(app_link STATIC PUBLIC corvex PRIVATE app_messages)
#   file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
#   kelda_add_gtest(app_link_tests SOURCES ${tests} AREA app_link)
#
# A shared library compiles its sources once, in <name>_objects; the library and its own tests
# link those objects, so a test reaches what the library keeps hidden. Compile settings of a
# shared library (target_compile_options, ...) therefore go on <name>_objects. A shared library
# and its interface are installed (cmake --install); a static one is linked into its programs.
# Headers are found through folders of links in the build tree (include/), made at configure
# time; a header added or removed is seen at the next build.
include(GNUInstallDirs)
set(KELDA_INCLUDE_DIR ${CMAKE_BINARY_DIR}/include)
# Installed, the programs, their libraries and resources share one folder, as they do in bin/
# of the build tree (a program finds its resources beside itself).
set(KELDA_INSTALL_LIBDIR ${CMAKE_INSTALL_LIBDIR}/kelda)

function(kelda_library name type)
  cmake_parse_arguments(ARG "INSTALL_HEADERS" "ROOT" "FOLDERS;SOURCES;HEADERS;PUBLIC;PRIVATE" ${ARGN})
  if(NOT type MATCHES "^(SHARED|STATIC|INTERFACE)$")
    message(FATAL_ERROR "kelda_library(${name}): the type is SHARED, STATIC or INTERFACE, not ${type}")
  endif()
  if(NOT ARG_FOLDERS)
    set(ARG_FOLDERS .)
  endif()
  if(NOT ARG_ROOT)
    set(ARG_ROOT ${CMAKE_SOURCE_DIR})
  endif()
  get_filename_component(root ${ARG_ROOT} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})

  # The interface: a link per top-level header, under its spelled path.
  set(public_root ${KELDA_INCLUDE_DIR}/public/${name})
  set(private_root ${KELDA_INCLUDE_DIR}/private/${name})
  file(REMOVE_RECURSE ${public_root} ${private_root})
  set(private_dirs)
  set(default_sources)
  set(headers)
  if(ARG_HEADERS)
    foreach(header IN LISTS ARG_HEADERS)
      get_filename_component(header ${header} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
      list(APPEND headers ${header})
    endforeach()
  else()
    foreach(folder IN LISTS ARG_FOLDERS)
      get_filename_component(folder ${folder} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
      file(GLOB found CONFIGURE_DEPENDS ${folder}/*.h)
      list(APPEND headers ${found})
    endforeach()
  endif()
  foreach(header IN LISTS headers)
    file(RELATIVE_PATH link ${root} ${header})
    get_filename_component(spelled_dir ${link} DIRECTORY)
    set(link ${public_root}/${link})
    get_filename_component(link_dir ${link} DIRECTORY)
    file(MAKE_DIRECTORY ${link_dir})
    file(CREATE_LINK ${header} ${link} SYMBOLIC)
    if(type STREQUAL "SHARED" OR ARG_INSTALL_HEADERS)
      install(FILES ${header} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/kelda/${spelled_dir} COMPONENT headers)
    endif()
  endforeach()
  foreach(folder IN LISTS ARG_FOLDERS)
    get_filename_component(folder ${folder} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    file(RELATIVE_PATH spelled ${root} ${folder})
    # The private view: the whole folder under its spelled path.
    if(spelled STREQUAL "")
      list(APPEND private_dirs ${folder})
    else()
      get_filename_component(spelled_parent ${private_root}/${spelled} DIRECTORY)
      file(MAKE_DIRECTORY ${spelled_parent})
      file(CREATE_LINK ${folder} ${private_root}/${spelled} SYMBOLIC)
      list(APPEND private_dirs ${private_root})
    endif()
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${folder}/*.cpp ${folder}/*.c)
    list(FILTER found EXCLUDE REGEX "/tests/")
    list(APPEND default_sources ${found})
  endforeach()
  file(MAKE_DIRECTORY ${public_root})
  list(REMOVE_DUPLICATES private_dirs)
  if(NOT ARG_SOURCES AND NOT type STREQUAL "INTERFACE")
    set(ARG_SOURCES ${default_sources})
  endif()
  # Full paths, so that a copy of the library made elsewhere (the fuzz build's) finds them.
  set(sources)
  foreach(source IN LISTS ARG_SOURCES)
    get_filename_component(source ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND sources ${source})
  endforeach()
  set(ARG_SOURCES ${sources})

  if(type STREQUAL "INTERFACE")
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${public_root})
    target_link_libraries(${name} INTERFACE ${ARG_PUBLIC})
    set(compiled ${name})
  elseif(type STREQUAL "STATIC")
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} BEFORE PRIVATE ${private_dirs})
    target_include_directories(${name} INTERFACE ${public_root})
    target_link_libraries(${name} PUBLIC ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
    set(compiled ${name})
  else()
    # Linking an object library passes on its usage requirements, so its own tests get all of
    # the library's dependencies while users of the shared library get only the public ones.
    add_library(${name}_objects OBJECT ${ARG_SOURCES})
    target_include_directories(${name}_objects BEFORE PRIVATE ${private_dirs})
    target_include_directories(${name}_objects INTERFACE ${public_root})
    target_link_libraries(${name}_objects PUBLIC ${ARG_PUBLIC} ${ARG_PRIVATE})
    add_library(${name} SHARED)
    target_include_directories(${name} INTERFACE ${public_root})
    target_link_libraries(${name} PUBLIC ${ARG_PUBLIC} PRIVATE ${name}_objects)
    # A dependency left out shows when the library links, not when a program loads it. (Clang
    # links its sanitizers' runtime into programs only, so its libraries leave those open.)
    if(NOT (KELDA_SANITIZE AND CMAKE_CXX_COMPILER_ID MATCHES "Clang"))
      target_link_options(${name} PRIVATE -Wl,--no-undefined)
    endif()
    install(TARGETS ${name} LIBRARY DESTINATION ${KELDA_INSTALL_LIBDIR} COMPONENT runtime)
    set(compiled ${name}_objects)
  endif()
  set_target_properties(${name} PROPERTIES KELDA_AREA_TARGET ${compiled} KELDA_PRIVATE_DIRS "${private_dirs}")
endfunction()

# Gives <target> what a library's own tests and benchmarks see of it: its private folders, and
# for a shared library its objects in place of the library.
function(kelda_link_area target)
  foreach(area IN LISTS ARGN)
    get_target_property(compiled ${area} KELDA_AREA_TARGET)
    if(NOT compiled)
      message(FATAL_ERROR "kelda_link_area(${target}): ${area} is not declared with kelda_library")
    endif()
    get_target_property(private_dirs ${area} KELDA_PRIVATE_DIRS)
    if(private_dirs)
      target_include_directories(${target} BEFORE PRIVATE ${private_dirs})
    endif()
    target_link_libraries(${target} PRIVATE ${compiled})
  endforeach()
endfunction()

# Installs a program into the program folder; ON_PATH also links it from bin/, for the programs
# that a user or the service manager starts by name. The link keeps the program in its folder,
# where it finds its libraries and resources.
function(kelda_install_program target)
  cmake_parse_arguments(ARG "ON_PATH" "" "" ${ARGN})
  install(TARGETS ${target} RUNTIME DESTINATION ${KELDA_INSTALL_LIBDIR} COMPONENT runtime)
  if(ARG_ON_PATH)
    file(RELATIVE_PATH up /${CMAKE_INSTALL_BINDIR} /${KELDA_INSTALL_LIBDIR})
    install(CODE "
      file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
      file(CREATE_LINK \"${up}/$<TARGET_FILE_NAME:${target}>\"
           \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:${target}>\" SYMBOLIC)"
      COMPONENT runtime)
  endif()
endfunction()

# Installs a file made from a template at install time, so that it names the prefix given to
# `cmake --install --prefix`: @KELDA_PROGRAM_DIR@ is the program folder, @KELDA_BIN_DIR@ the
# folder of the links to the programs. <destination> is a folder below the prefix.
function(kelda_install_template template destination name)
  get_filename_component(template ${template} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  install(CODE "
    set(KELDA_PROGRAM_DIR \"\${CMAKE_INSTALL_PREFIX}/${KELDA_INSTALL_LIBDIR}\")
    set(KELDA_BIN_DIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    configure_file(\"${template}\" \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${destination}/${name}\" @ONLY)
    message(STATUS \"Installing: \$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${destination}/${name}\")"
    COMPONENT runtime)
endfunction()
