# Prints the version that CMakeLists.txt gives the project, for the scripts that need it outside a
# build (scripts/build-package.sh):
#   cmake -P scripts/project-version.cmake
# It runs CMakeLists.txt up to its project() call, with a project() of its own that prints the
# VERSION it is given, so that the version is worked out exactly as a build works it out.
cmake_minimum_required(VERSION 3.21)

macro(project)
    cmake_parse_arguments(bs_project "" "VERSION" "" ${ARGN})
    if(NOT bs_project_VERSION)
        message(FATAL_ERROR "CMakeLists.txt gives project() no VERSION")
    endif()
    execute_process(COMMAND "${CMAKE_COMMAND}" -E echo "${bs_project_VERSION}")
endmacro()

file(READ "${CMAKE_CURRENT_LIST_DIR}/../CMakeLists.txt" bs_lists)
string(FIND "${bs_lists}" "\nproject(" bs_at)
if(bs_at LESS 0)
    message(FATAL_ERROR "CMakeLists.txt has no project() call")
endif()
# Through the end of the project() line.
string(SUBSTRING "${bs_lists}" ${bs_at} -1 bs_rest)
string(FIND "${bs_rest}" ")\n" bs_end)
math(EXPR bs_length "${bs_at} + ${bs_end} + 1")
string(SUBSTRING "${bs_lists}" 0 ${bs_length} bs_top)
cmake_language(EVAL CODE "${bs_top}")
