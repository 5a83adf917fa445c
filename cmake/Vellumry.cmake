# Adds every direct subfolder of the current folder that has a CMakeLists.txt, so components of
# one layer (platform/com, capture/download, ...) live side by side without a shared list to edit.
function(vellumry_add_component_dirs)
    file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
    list(SORT children)
    foreach(child ${children})
        if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
            add_subdirectory(${child})
        endif()
    endforeach()
endfunction()

# vellumry_add_test(NAME [GUI] SOURCES a.cpp b.cpp LIBS lib1 lib2 [TIMEOUT s])
# A GoogleTest executable whose every test runs in a private HOME, XDG folders and registry. Its
# tests carry the ctest label "unit", or "gui" with GUI: those open windows and fail without an X
# server, so a run without one leaves them out on purpose (ctest -LE gui).
function(vellumry_add_test name)
    cmake_parse_arguments(T "GUI" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
    # For building one part of a tree in which others are still writing their tests.
    if(VELLUMRY_SKIP_INCOMPLETE_TESTS)
        foreach(src ${T_SOURCES})
            get_filename_component(path ${src} ABSOLUTE)
            if(NOT EXISTS ${path})
                message(WARNING "${name}: ${src} is missing, test skipped")
                return()
            endif()
        endforeach()
    endif()
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE vellumry_test_main ${T_LIBS})
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 120)
    endif()
    set(label unit)
    if(T_GUI)
        set(label gui)
    endif()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT ${T_TIMEOUT} LABELS ${label})
endfunction()
