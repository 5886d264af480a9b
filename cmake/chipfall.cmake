# One static library per source folder, its files found by glob so that a new
# class pair needs no CMake edit. Each dependency is named where it is used:
#
#   chipfall_library(chipfall_sound sound
#       PUBLIC  chipfall_charts           # included by a header of src/sound
#       PRIVATE PkgConfig::FLUIDSYNTH)    # included by its .cpp files only
#
# Link every folder whose headers the folder includes; what a PUBLIC link brings with its own
# PUBLIC links counts as linked. The test build.Layering holds the includes to these links.
# Names given before PUBLIC or PRIVATE are linked PUBLIC.
function(chipfall_library name folder)
    cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "PUBLIC;PRIVATE")
    set(public ${arg_UNPARSED_ARGUMENTS} ${arg_PUBLIC})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS
        ${CMAKE_SOURCE_DIR}/src/${folder}/*.cpp ${CMAKE_SOURCE_DIR}/src/${folder}/*.h)
    list(FILTER sources INCLUDE REGEX "\\.cpp$")
    if(NOT sources)
        # A folder that holds no source yet still links what it will need.
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR}/src)
        target_link_libraries(${name} INTERFACE ${public} ${arg_PRIVATE})
    else()
        add_library(${name} STATIC ${sources})
        target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
        target_link_libraries(${name} PUBLIC ${public} PRIVATE ${arg_PRIVATE})
    endif()
    set_target_properties(${name} PROPERTIES CHIPFALL_FOLDER ${folder})
    set_property(GLOBAL APPEND PROPERTY CHIPFALL_LIBRARIES ${name})
endfunction()

# Declares a room of a library, one of its sub-folders, and the rooms of the same library its files
# may include (folders relative to src/; the library's own folder stands for its top-level files):
#
#   chipfall_room(ui/home ui/framework ui/dialogs)
#
# Once a library declares a room, each of its sub-folders with sources must be one.
function(chipfall_room folder)
    list(JOIN ARGN " " listed)
    set_property(GLOBAL APPEND PROPERTY CHIPFALL_ROOMS "room ${folder} ${listed}")
endfunction()

# Writes the folder graph the layering check reads: one line per chipfall_library,
# "<library> <folder> <linked chipfall libraries...>", read from the targets as configured, and one
# per chipfall_room.
function(chipfall_write_link_graph file)
    get_property(libraries GLOBAL PROPERTY CHIPFALL_LIBRARIES)
    set(text "# library folder links...\n")
    foreach(library IN LISTS libraries)
        get_target_property(type ${library} TYPE)
        if(type STREQUAL "INTERFACE_LIBRARY")
            get_target_property(links ${library} INTERFACE_LINK_LIBRARIES)
        else()
            get_target_property(links ${library} LINK_LIBRARIES)
        endif()
        get_target_property(folder ${library} CHIPFALL_FOLDER)
        set(own "")
        foreach(link IN LISTS links)
            string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
            if(link IN_LIST libraries)
                list(APPEND own ${link})
            endif()
        endforeach()
        list(JOIN own " " own)
        string(APPEND text "${library} ${folder} ${own}\n")
    endforeach()
    get_property(rooms GLOBAL PROPERTY CHIPFALL_ROOMS)
    foreach(room IN LISTS rooms)
        string(APPEND text "${room}\n")
    endforeach()
    file(CONFIGURE OUTPUT ${file} CONTENT "${text}" @ONLY)
endfunction()

# One test program per source folder: tests/<folder>/*.cpp.
function(chipfall_tests folder)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${folder}/*.cpp)
    if(NOT sources)
        return()
    endif()
    set(target tests_${folder})
    add_executable(${target} ${sources})
    target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
    target_link_libraries(${target} PRIVATE ${ARGN} chipfall_testsupport GTest::gtest_main GTest::gmock)
    # The timeout only ends a test that hangs: the real-window tests take minutes on a busy machine.
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600)
endfunction()
