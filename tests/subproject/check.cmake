# cmake -DUNITNAMES_SOURCE_DIR=... -DWORK_DIR=... -DCXX=... -P check.cmake:
# configures and builds the parent project beside this file, which takes
# unitnames in as a subproject, in WORK_DIR (made afresh), with the C++
# compiler CXX, and checks that
# - the test libraries are not needed: find_package cannot find them;
# - unitnames adds no test, no install rule and no package to the parent;
# - its warning flags, -Werror and its link options stay in its own targets:
#   the parent's program, which draws warnings, builds, and its compile
#   command holds none of them, while unitnames' own library's does.

function(fail)
  message(FATAL_ERROR "subproject: ${ARGN}")
endfunction()

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE output
    ERROR_VARIABLE output)
  if(status)
    fail("${ARGN} failed (${status}):\n${output}")
  endif()
  set(output "${output}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE "${WORK_DIR}")
set(build "${WORK_DIR}/build")
run("${CMAKE_COMMAND}" -S "${CMAKE_CURRENT_LIST_DIR}" -B "${build}"
  -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_BUILD_TYPE=Release
  -DUNITNAMES_SOURCE_DIR=${UNITNAMES_SOURCE_DIR} -DUNITNAMES_WERROR=ON
  -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_nlohmann_json=ON
  -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON -DCMAKE_DISABLE_FIND_PACKAGE_BZip2=ON)

run("${CMAKE_CTEST_COMMAND}" -N --test-dir "${build}")
if(NOT output MATCHES "Total Tests: 0")
  fail("the parent has tests from unitnames:\n${output}")
endif()
if(EXISTS "${build}/CPackConfig.cmake" OR EXISTS "${build}/unitnames/CPackConfig.cmake")
  fail("unitnames made a package configuration in the parent")
endif()
run("${CMAKE_COMMAND}" --install "${build}" --prefix "${WORK_DIR}/prefix")
if(EXISTS "${WORK_DIR}/prefix")
  file(GLOB_RECURSE installed "${WORK_DIR}/prefix/*")
  fail("installing the parent installs unitnames' files: ${installed}")
endif()

file(READ "${build}/compile_commands.json" commands)
string(REGEX MATCH "\"command\": \"[^\"]*parent_program\\.cc[^\"]*\"" parent_command "${commands}")
string(REGEX MATCH "\"command\": \"[^\"]*mapdata/decimal\\.cc[^\"]*\"" mapdata_command "${commands}")
if(NOT parent_command OR NOT mapdata_command)
  fail("no compile command for parent_program.cc or mapdata/decimal.cc in ${build}")
endif()
foreach(flag -Werror -Wall -Wextra -Wconversion -Wshadow)
  if(parent_command MATCHES " ${flag}( |\")")
    fail("unitnames' ${flag} reaches the parent's program: ${parent_command}")
  endif()
  if(NOT mapdata_command MATCHES " ${flag}( |\")")
    fail("unitnames' own library is built without ${flag}: ${mapdata_command}")
  endif()
endforeach()

run("${CMAKE_COMMAND}" --build "${build}" --target parent_program)
run("${build}/parent_program" 7)
if(NOT output STREQUAL "7\n")
  fail("the parent's program printed '${output}', expected 7")
endif()
