# One place for what every library and test of the project shares: warnings,
# sanitizers, the fast linker, precompiled Qt headers and the test runners.

find_program(QUOR_CCACHE ccache)
if(QUOR_CCACHE)
  set(CMAKE_C_COMPILER_LAUNCHER ${QUOR_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${QUOR_CCACHE})
endif()

find_program(QUOR_LLD ld.lld)
if(QUOR_LLD)
  add_link_options(-fuse-ld=lld)
endif()

# Modest debug info keeps objects small and links fast.
add_compile_options($<$<CONFIG:Debug>:-g1>)

if(QUOR_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

set(QUOR_WARNINGS -Wall -Wextra -Wno-unused-parameter)

# quor_add_library(<name> [WIDGETS] [SOURCES_DIR <dir>] [QT <components>...] [LINK <targets>...])
# Builds every .cpp and .h of the folder (not its sub-folders) into a static
# library. Core libraries name only the Qt modules they need; a library that
# needs widgets says WIDGETS.
function(quor_add_library name)
  cmake_parse_arguments(ARG "WIDGETS" "SOURCES_DIR" "QT;LINK" ${ARGN})
  if(NOT ARG_SOURCES_DIR)
    set(ARG_SOURCES_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  file(GLOB srcs CONFIGURE_DEPENDS ${ARG_SOURCES_DIR}/*.cpp ${ARG_SOURCES_DIR}/*.h ${ARG_SOURCES_DIR}/*.qrc)
  if(NOT srcs MATCHES "\\.cpp")
    # A folder whose code has not landed yet still gives a library.
    set(empty ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${empty} "// no sources yet\n")
    list(APPEND srcs ${empty})
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${ARG_SOURCES_DIR} ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
  target_compile_options(${name} PRIVATE ${QUOR_WARNINGS})
  set_target_properties(${name} PROPERTIES AUTOMOC ON AUTORCC ON)
  set(qt Qt6::Core)
  foreach(c ${ARG_QT})
    list(APPEND qt Qt6::${c})
  endforeach()
  if(ARG_WIDGETS)
    list(APPEND qt Qt6::Gui Qt6::Widgets)
    target_precompile_headers(${name} PRIVATE <QtCore> <QtGui> <QtWidgets>)
  else()
    target_precompile_headers(${name} PRIVATE <QtCore>)
  endif()
  target_link_libraries(${name} PUBLIC ${qt} ${ARG_LINK})
endfunction()

# quor_add_tests(<name> DIR <dir> LINK <targets>...)
# In a tests folder, files ending in _test.cpp are GoogleTest cases built into
# one program <name>; each file ending in _qtest.cpp is a Qt Test program of
# its own (widgets run on the offscreen platform). Every test program gets
# per-user folders of its own in a temporary folder (base/testing/testhome.cpp).
function(quor_add_tests name)
  if(NOT QUOR_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "DIR" "LINK" ${ARGN})
  if(NOT ARG_DIR)
    set(ARG_DIR ${CMAKE_CURRENT_SOURCE_DIR}/tests)
  endif()
  set(env "QT_QPA_PLATFORM=offscreen;QUOR_TEST_SOURCE_DIR=${CMAKE_SOURCE_DIR};QUOR_TEST_BINARY_DIR=${CMAKE_BINARY_DIR};QUOR_SPHOST_STRICT=1")
  file(GLOB gtests CONFIGURE_DEPENDS ${ARG_DIR}/*_test.cpp)
  file(GLOB helpers CONFIGURE_DEPENDS ${ARG_DIR}/*_helper.cpp ${ARG_DIR}/*_helper.h ${ARG_DIR}/*.qrc)
  if(gtests)
    add_executable(${name} ${gtests} ${helpers} ${CMAKE_SOURCE_DIR}/base/testing/testhome.cpp)
    target_compile_options(${name} PRIVATE ${QUOR_WARNINGS})
    set_target_properties(${name} PROPERTIES AUTOMOC ON AUTORCC ON)
    target_include_directories(${name} PRIVATE ${ARG_DIR})
    target_compile_definitions(${name} PRIVATE QUOR_SOURCE_ROOT="${CMAKE_SOURCE_DIR}")
    target_link_libraries(${name} PRIVATE ${ARG_LINK} GTest::gtest GTest::gmock GTest::gtest_main)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env};ASAN_OPTIONS=detect_leaks=1" TIMEOUT 600)
  endif()
  file(GLOB qtests CONFIGURE_DEPENDS ${ARG_DIR}/*_qtest.cpp)
  foreach(src ${qtests})
    get_filename_component(base ${src} NAME_WE)
    set(exe ${name}_${base})
    add_executable(${exe} ${src} ${helpers} ${CMAKE_SOURCE_DIR}/base/testing/testhome.cpp)
    target_compile_options(${exe} PRIVATE ${QUOR_WARNINGS})
    set_target_properties(${exe} PROPERTIES AUTOMOC ON AUTORCC ON)
    target_include_directories(${exe} PRIVATE ${ARG_DIR})
    target_compile_definitions(${exe} PRIVATE QUOR_SOURCE_ROOT="${CMAKE_SOURCE_DIR}")
    target_link_libraries(${exe} PRIVATE ${ARG_LINK} Qt6::Test Qt6::Widgets)
    add_test(NAME ${exe} COMMAND ${exe})
    # Qt and fontconfig keep caches alive until exit; leaks of our own code
    # are caught by the GoogleTest programs.
    set_tests_properties(${exe} PROPERTIES ENVIRONMENT "${env};ASAN_OPTIONS=detect_leaks=0" TIMEOUT 600)
  endforeach()
endfunction()
