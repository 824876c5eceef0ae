cmake_minimum_required(VERSION 3.18)

# Fails when a file of a subsystem folder includes a header of a folder that is not below it:
# cells <- formula, editing, files <- app.
#   cmake -DSOURCE_DIR=<the folder that holds the subsystem folders> -P checklayers.cmake
set(below_cells cells)
set(below_formula cells formula)
set(below_editing cells editing)
set(below_files cells files)
set(below_app cells formula editing files app)

get_filename_component(root "${SOURCE_DIR}" ABSOLUTE)
set(include_pattern "^[ \t]*#[ \t]*include[ \t]*\"([^\"/]+)/")
set(violations "")
foreach(layer cells formula editing files app)
    file(GLOB_RECURSE sources ${SOURCE_DIR}/${layer}/*.h ${SOURCE_DIR}/${layer}/*.cpp
         ${SOURCE_DIR}/${layer}/*.h.in)
    foreach(source ${sources})
        file(STRINGS ${source} includes REGEX "${include_pattern}")
        foreach(line ${includes})
            string(REGEX MATCH "${include_pattern}" match "${line}")
            if(NOT CMAKE_MATCH_1 IN_LIST below_${layer})
                file(RELATIVE_PATH where ${root} ${source})
                string(APPEND violations "\n  ${where}: ${line}")
            endif()
        endforeach()
    endforeach()
endforeach()

if(violations)
    message(FATAL_ERROR "Includes that point up or sideways:${violations}")
endif()
message(STATUS "Every include points down")
