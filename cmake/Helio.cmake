# One small call per module: every library, plug-in, program and test
# executable of the tree is declared through these helpers, so that the
# build files read as the architecture and every binary gets the same flags.
#
# Output layout (as the product installs):
#   ${HELIO_OUTPUT_DIR}/            programs, hscore.dll, hsimageio.dll
#   ${HELIO_OUTPUT_DIR}/plug-ins/   plug-in DLLs
# Test executables and their fixtures are kept apart in ${HELIO_TEST_DIR}.

include(CMakeParseArguments)

set(HELIO_STATIC_RUNTIME -static -static-libgcc -static-libstdc++)

# Precompiled headers: the Windows headers (which pull in every intrinsics
# header of the compiler) and the standard library make up most of what a
# source file parses. One precompiled set serves every library, plug-in and
# program, a second one (with GoogleTest) every test executable; reusing a
# set costs a source nothing, so a target of one source takes it too. A
# target whose options do not match the set compiles the headers as text
# instead; -Winvalid-pch says so.
option(HELIO_PCH "Precompile the system, standard library and test headers" ON)
set(HELIO_PCH_HEADERS <windows.h> <algorithm> <atomic> <cstdint> <cstring> <functional> <map>
  <memory> <mutex> <optional> <string> <unordered_map> <utility> <vector>)

# _helio_pch(target from): `target` reuses the precompiled headers of `from`
# when it has C++ sources.
function(_helio_pch target from)
  if(NOT HELIO_PCH OR NOT TARGET ${from})
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  list(LENGTH sources count)
  if(count GREATER_EQUAL 1)
    target_precompile_headers(${target} REUSE_FROM ${from})
  endif()
endfunction()

function(_helio_common target)
  target_compile_features(${target} PUBLIC cxx_std_20)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers)
  target_compile_definitions(${target} PUBLIC UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)
  if(HELIO_PCH)
    target_compile_options(${target} PRIVATE -Winvalid-pch)
  endif()
endfunction()

# The test executables' own code (tests, fixtures, the test main and
# GoogleTest) is built for a short compile; the product's code they link
# keeps its optimisation.
set(HELIO_TEST_OPTIMIZATION -O1 CACHE STRING "Optimisation flag of the code only tests use")
function(helio_test_code target)
  target_compile_options(${target} PRIVATE ${HELIO_TEST_OPTIMIZATION})
endfunction()

function(_helio_link_runtime target)
  target_link_options(${target} PRIVATE ${HELIO_STATIC_RUNTIME})
endfunction()

# helio_library(name SOURCES ... [DEPS ...] [INCLUDE dir]): a static library.
function(helio_library name)
  cmake_parse_arguments(A "" "INCLUDE" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  _helio_common(${name})
  _helio_pch(${name} helio_pch)
  if(NOT A_INCLUDE)
    set(A_INCLUDE ${CMAKE_CURRENT_SOURCE_DIR}/include)
  endif()
  target_include_directories(${name} PUBLIC ${A_INCLUDE})
  if(A_DEPS)
    target_link_libraries(${name} PUBLIC ${A_DEPS})
  endif()
endfunction()

# helio_module(name SOURCES ... [DEPS ...] [PLUGIN] [DIR subdir] [BESIDE_TESTS]):
# a DLL. PLUGIN places it in plug-ins/; DIR places it in any folder below the
# output folder (used by test fixtures). BESIDE_TESTS also copies it next to
# the test executables, for a DLL they link.
function(helio_module name)
  cmake_parse_arguments(A "PLUGIN;BESIDE_TESTS" "DIR;OUTPUT_NAME" "SOURCES;DEPS" ${ARGN})
  add_library(${name} SHARED ${A_SOURCES})
  _helio_common(${name})
  _helio_pch(${name} helio_pch)
  _helio_link_runtime(${name})
  set(out ${HELIO_OUTPUT_DIR})
  if(A_PLUGIN)
    set(out ${HELIO_OUTPUT_DIR}/plug-ins)
  endif()
  if(A_DIR)
    set(out ${A_DIR})
  endif()
  set_target_properties(${name} PROPERTIES PREFIX "" RUNTIME_OUTPUT_DIRECTORY ${out}
    LIBRARY_OUTPUT_DIRECTORY ${out})
  if(A_OUTPUT_NAME)
    set_target_properties(${name} PROPERTIES OUTPUT_NAME ${A_OUTPUT_NAME})
  endif()
  if(A_DEPS)
    target_link_libraries(${name} PRIVATE ${A_DEPS})
  endif()
  if(A_BESIDE_TESTS)
    add_custom_command(TARGET ${name} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E make_directory ${HELIO_TEST_DIR}
      COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:${name}> ${HELIO_TEST_DIR})
  endif()
endfunction()

# helio_copy_beside(name folder targets...): copies the files of the targets
# into folder whenever they change (not only when `name` is linked again),
# before `name` is built. May be called more than once for one name.
function(helio_copy_beside name folder)
  set(copies)
  foreach(target ${ARGN})
    add_custom_command(
      OUTPUT ${folder}/${target}.copied
      COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
      COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:${target}> ${folder}
      COMMAND ${CMAKE_COMMAND} -E touch ${folder}/${target}.copied
      DEPENDS ${target}
    )
    list(APPEND copies ${folder}/${target}.copied)
  endforeach()
  if(copies)
    set(stage ${name}_folder)
    set(n 1)
    while(TARGET ${stage})
      math(EXPR n "${n} + 1")
      set(stage ${name}_folder${n})
    endwhile()
    add_custom_target(${stage} DEPENDS ${copies})
    add_dependencies(${name} ${stage})
  endif()
endfunction()

# helio_program(name SOURCES ... [DEPS ...] [GUI] [DIR dir] [BESIDE targets...]):
# an executable; the files of the BESIDE targets are copied next to it.
function(helio_program name)
  cmake_parse_arguments(A "GUI" "DIR" "SOURCES;DEPS;BESIDE" ${ARGN})
  if(A_GUI)
    add_executable(${name} WIN32 ${A_SOURCES})
  else()
    add_executable(${name} ${A_SOURCES})
  endif()
  _helio_common(${name})
  _helio_pch(${name} helio_pch)
  _helio_link_runtime(${name})
  set(out ${HELIO_OUTPUT_DIR})
  if(A_DIR)
    set(out ${A_DIR})
  endif()
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${out})
  if(A_DEPS)
    target_link_libraries(${name} PRIVATE ${A_DEPS})
  endif()
  helio_copy_beside(${name} ${out} ${A_BESIDE})
endfunction()

# helio_test(name SOURCES ... [DEPS ...] [TIMEOUT s]): one GoogleTest
# executable, registered as one CTest test (one Wine start per executable).
function(helio_test name)
  cmake_parse_arguments(A "" "TIMEOUT" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  _helio_common(${name})
  helio_test_code(${name})
  _helio_link_runtime(${name})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${HELIO_TEST_DIR})
  target_link_libraries(${name} PRIVATE ${A_DEPS} helio_gtest_main)
  _helio_pch(${name} helio_test_pch)
  add_test(NAME ${name} COMMAND ${name} --gtest_color=no)
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${A_TIMEOUT}
    ENVIRONMENT "WINEDEBUG=-all")
endfunction()

# helio_test_alone(target...): the tests of these test executables run each
# on a virtual display and a wineserver of its own (scripts/wine-alone.sh),
# beside the other tests: for the tests of keyboard focus and window
# activation, which another program's window on a shared display would
# disturb. Their named objects are their own too (the trace viewer's
# mapping and pipe among them), so they take no lock for those; entries
# that share a program folder's files still take one for the folder.
# (Starting a wineserver costs some seconds: tests that only need a named
# object to themselves take a RESOURCE_LOCK instead.)
function(helio_test_alone)
  foreach(target ${ARGN})
    set_property(TARGET ${target} PROPERTY CROSSCOMPILING_EMULATOR
      /bin/bash ${PROJECT_SOURCE_DIR}/scripts/wine-alone.sh)
  endforeach()
endfunction()

# helio_program_test(name FOLDER dir SOURCES ... [DEPS ...] [BESIDE targets...]):
# a test executable that is itself the program of a program folder: it is
# built into `dir`, and the files of the BESIDE targets (hscore.dll,
# hsimageio.dll, helper programs) are copied next to it, where the program
# bootstrap and the tests look for them.
function(helio_program_test name)
  cmake_parse_arguments(A "" "FOLDER;TIMEOUT" "SOURCES;DEPS;BESIDE" ${ARGN})
  helio_test(${name} SOURCES ${A_SOURCES} DEPS ${A_DEPS} TIMEOUT ${A_TIMEOUT})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${A_FOLDER})
  helio_copy_beside(${name} ${A_FOLDER} ${A_BESIDE})
endfunction()

# helio_resource_module(name SOURCES rc_or_objects... [DIR dir]): a DLL of
# resources only: no code, no entry point (the loader calls nothing), no
# run-time library and no imports. It goes beside the programs unless DIR
# names another folder.
function(helio_resource_module name)
  cmake_parse_arguments(A "" "DIR" "SOURCES" ${ARGN})
  add_library(${name} MODULE ${A_SOURCES})
  set(out ${HELIO_OUTPUT_DIR})
  if(A_DIR)
    set(out ${A_DIR})
  endif()
  set_target_properties(${name} PROPERTIES PREFIX "" LINKER_LANGUAGE C
    RUNTIME_OUTPUT_DIRECTORY ${out} LIBRARY_OUTPUT_DIRECTORY ${out})
  # An entry address of 0 marks the image as having no entry point.
  target_link_options(${name} PRIVATE -nostdlib -Wl,-e,0)
endfunction()

# helio_pictures(rc SCRIPT script FILES name... [DEPENDS file...]): the
# pictures a resource script names, drawn by a Python script of ours into
# the build folder; the drawing code of scripts/pictures/ is on the
# script's path. The resource script finds them by their bare names and is
# compiled again when a picture or one of the DEPENDS files (the headers it
# includes) changes. Several scripts may draw for one resource script.
set(HELIO_PYTHON /usr/bin/python3 CACHE FILEPATH "Python of the build machine, with numpy")
function(helio_pictures rc)
  cmake_parse_arguments(A "" "SCRIPT" "FILES;DEPENDS" ${ARGN})
  set(folder ${CMAKE_CURRENT_BINARY_DIR}/pictures)
  set(outputs)
  foreach(file ${A_FILES})
    list(APPEND outputs ${folder}/${file})
  endforeach()
  set(library ${PROJECT_SOURCE_DIR}/scripts/pictures)
  file(GLOB drawing ${library}/*.py)
  add_custom_command(
    OUTPUT ${outputs}
    COMMAND ${CMAKE_COMMAND} -E env PYTHONPATH=${library}
            ${HELIO_PYTHON} -B ${CMAKE_CURRENT_SOURCE_DIR}/${A_SCRIPT} ${folder}
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${A_SCRIPT} ${drawing}
    COMMENT "Drawing the pictures of ${rc}"
  )
  set_property(SOURCE ${rc} APPEND PROPERTY OBJECT_DEPENDS ${outputs} ${A_DEPENDS})
  set_source_files_properties(${rc} PROPERTIES INCLUDE_DIRECTORIES ${folder})
endfunction()

# The targets that hold the precompiled header sets.
add_library(helio_pch STATIC ${CMAKE_CURRENT_LIST_DIR}/pch.cpp)
_helio_common(helio_pch)
if(HELIO_PCH)
  target_precompile_headers(helio_pch PRIVATE ${HELIO_PCH_HEADERS})
endif()
