# One place for what every library and test of the project shares: warnings,
# sanitizers, the fast linker, unity builds and the test runners.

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
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  # The address ranges of each unit, which g++ writes by itself: the stack
  # trace of an error report looks up file and line through them (libdw).
  add_compile_options(-gdwarf-aranges)
endif()

if(QUOR_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  # Every memory access is checked through the runtime's check functions
  # instead of inline code: the same checks, a fraction of the code for the
  # compiler to generate. (quor_hot_sources takes QUOR_ASAN_CALL_CHECKS out
  # of the options of the sources that run through millions of cells.)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    set(QUOR_ASAN_CALL_CHECKS --param=asan-instrumentation-with-call-threshold=0)
  elseif(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    set(QUOR_ASAN_CALL_CHECKS "SHELL:-mllvm -asan-instrumentation-with-call-threshold=0")
  endif()
  add_compile_options(${QUOR_ASAN_CALL_CHECKS})
  # The programs are linked at a fixed address: the checks' static data (source locations, type
  # descriptors, the instrumented globals) points at code and strings by address, and in a
  # position-independent program each such pointer is a relocation the loader applies at every start
  # (millions of them, 60 MB in Admin) and that dpkg-shlibdeps and lintian read line by line when the
  # package test makes the package. The code stays position-independent (Qt asks for it); the
  # Release build and its package keep their position-independent programs.
  add_link_options($<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-no-pie>)
endif()

set(QUOR_WARNINGS -Wall -Wextra -Wno-unused-parameter)

# Unity builds: every library and program compiles its sources in batches of
# QUOR_UNITY_BATCH files, one compiler run each, so the Qt, GoogleTest and
# standard headers are read and their inline code instrumented once a batch
# instead of once a file. Names local to a file (anonymous namespace, static)
# must differ between the files of a folder; QUOR_UNITY=OFF builds file by
# file, as while developing.
option(QUOR_UNITY "Unity builds: compile each target's sources in batches" ON)
set(QUOR_UNITY_BATCH 16 CACHE STRING "Source files per unity batch (0: all of a target's)")
set(CMAKE_UNITY_BUILD ${QUOR_UNITY})
set(CMAKE_UNITY_BUILD_BATCH_SIZE ${QUOR_UNITY_BATCH})
if(QUOR_UNITY AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # GCC warns of a type with a base or member from an anonymous namespace
  # only outside the main file: in a unity batch every source is outside it,
  # so each TEST_F of a file-local fixture would warn. The file-by-file build
  # keeps the warning for real headers.
  list(APPEND QUOR_WARNINGS -Wno-subobject-linkage)
endif()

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
  endif()
  target_link_libraries(${name} PUBLIC ${qt} ${ARG_LINK})
endfunction()

# quor_hot_sources(<target> <sources>...): in the sanitizer build, sources of <target> that go through
# every cell of a workbook or every line of a large file are optimised (the sanitizers still check them),
# so that the tests that feed them millions of cells run in a fraction of the time. They become an object
# library <target>_hot of their own, compiled in one batch without the -O0 precompiled header, with the
# checks of each memory access inline (a call to the runtime for each costs more than its check) and
# with room for the inliner: the checks of the undefined-behaviour sanitizer make each small accessor
# (QByteArray::at, a QString's reference count) too large to inline at the default threshold, and a call
# of one resolves to its -O0 copy. The sources may hold nothing for moc, uic or rcc.
function(quor_hot_sources target)
  if(NOT QUOR_SANITIZE)
    return()
  endif()
  set(hot ${target}_hot)
  get_target_property(srcs ${target} SOURCES)
  list(REMOVE_ITEM srcs ${ARGN})
  set_property(TARGET ${target} PROPERTY SOURCES ${srcs})
  add_library(${hot} OBJECT ${ARGN})
  get_target_property(options ${hot} COMPILE_OPTIONS)
  list(REMOVE_ITEM options ${QUOR_ASAN_CALL_CHECKS})
  set_property(TARGET ${hot} PROPERTY COMPILE_OPTIONS ${options})
  target_compile_options(${hot} PRIVATE ${QUOR_WARNINGS} $<$<CONFIG:Debug>:-O1>)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    target_compile_options(${hot} PRIVATE "SHELL:-mllvm -inline-threshold=1000")
  endif()
  set_target_properties(${hot} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF UNITY_BUILD_BATCH_SIZE 0
                                          DISABLE_PRECOMPILE_HEADERS ON)
  foreach(property INCLUDE_DIRECTORIES COMPILE_DEFINITIONS)
    get_target_property(values ${target} ${property})
    if(values)
      set_property(TARGET ${hot} APPEND PROPERTY ${property} ${values})
    endif()
  endforeach()
  get_target_property(libs ${target} LINK_LIBRARIES)
  target_link_libraries(${hot} PRIVATE ${libs})
  target_sources(${target} PRIVATE $<TARGET_OBJECTS:${hot}>)
endfunction()

# quor_add_tests(<name> DIR <dir> LINK <targets>...)
# In a tests folder, files ending in _test.cpp are GoogleTest cases built into
# one program <name>; files ending in _qtest.cpp are Qt Test classes (widgets
# run on the offscreen platform), built into one runner <name>_qtests. Each
# _qtest.cpp ends in QTEST_MAIN(<class>) as usual: ctest runs each file's class
# in a process of its own, as the test <name>_<file> (`<name>_qtests <file>`).
# A _qtest.cpp with a main() of its own is still a program of its own. Every
# test program gets per-user folders of its own in a temporary folder
# (base/testing/testhome.cpp).
set(QUOR_QTEST_RUNNER_DIR ${CMAKE_CURRENT_LIST_DIR}/qtest)
function(quor_add_tests name)
  if(NOT QUOR_TESTS)
    return()
  endif()
  # SEPARATE Label=Filter ...: the GoogleTest cases matching Filter (a --gtest_filter pattern) run as a
  # test of their own, name_Label, and are left out of the program's main test, so that long cases run
  # beside the rest and each within its own time limit.
  cmake_parse_arguments(ARG "" "DIR" "LINK;SEPARATE" ${ARGN})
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
    set(separated)
    foreach(part ${ARG_SEPARATE})
      string(REPLACE "=" ";" part "${part}")
      list(GET part 0 label)
      list(GET part 1 filter)
      add_test(NAME ${name}_${label} COMMAND ${name} --gtest_filter=${filter})
      set_tests_properties(${name}_${label} PROPERTIES ENVIRONMENT "${env};ASAN_OPTIONS=detect_leaks=1" TIMEOUT 600)
      list(APPEND separated ${filter})
    endforeach()
    if(separated)
      list(JOIN separated ":" separated)
      add_test(NAME ${name} COMMAND ${name} --gtest_filter=-${separated})
    else()
      add_test(NAME ${name} COMMAND ${name})
    endif()
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env};ASAN_OPTIONS=detect_leaks=1" TIMEOUT 600)
  endif()
  file(GLOB qtests CONFIGURE_DEPENDS ${ARG_DIR}/*_qtest.cpp)
  set(joined)
  foreach(src ${qtests})
    get_filename_component(base ${src} NAME_WE)
    file(STRINGS ${src} own_main REGEX "^int main\\(")
    if(NOT own_main)
      list(APPEND joined ${src})
      continue()
    endif()
    set(exe ${name}_${base})
    add_executable(${exe} ${src} ${helpers})
    _quor_qtest_target(${exe})
    add_test(NAME ${exe} COMMAND ${exe})
    _quor_qtest_properties(${exe})
  endforeach()
  if(joined)
    set(runner ${name}_qtests)
    add_executable(${runner} ${joined} ${helpers} ${QUOR_QTEST_RUNNER_DIR}/quor_qtest_runner.cpp)
    _quor_qtest_target(${runner})
    # The runner's header goes before every test file: in a unity build at
    # the head of each test file inside the batch (so the batch's moc
    # compilation need not read Qt Test for nothing), file by file as a
    # forced include.
    if(QUOR_UNITY)
      set_target_properties(${runner} PROPERTIES
        UNITY_BUILD_CODE_BEFORE_INCLUDE "#include \"${QUOR_QTEST_RUNNER_DIR}/quor_qtest_runner.h\"")
    else()
      target_compile_options(${runner} PRIVATE "SHELL:-include ${QUOR_QTEST_RUNNER_DIR}/quor_qtest_runner.h")
    endif()
    target_compile_definitions(${runner} PRIVATE QUOR_QTEST_PREFIX="${name}_")
    foreach(src ${joined})
      get_filename_component(base ${src} NAME_WE)
      add_test(NAME ${name}_${base} COMMAND ${runner} ${base})
      _quor_qtest_properties(${name}_${base})
    endforeach()
  endif()
endfunction()

function(_quor_qtest_target target)
  target_compile_options(${target} PRIVATE ${QUOR_WARNINGS})
  set_target_properties(${target} PROPERTIES AUTOMOC ON AUTORCC ON)
  target_include_directories(${target} PRIVATE ${ARG_DIR})
  target_link_libraries(${target} PRIVATE ${ARG_LINK} Qt6::Test Qt6::Widgets)
  # Every test program gets per-user folders of its own in a temporary folder.
  target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/base/testing/testhome.cpp)
  target_compile_definitions(${target} PRIVATE QUOR_SOURCE_ROOT="${CMAKE_SOURCE_DIR}")
endfunction()

# Qt and fontconfig keep caches alive until exit; leaks of our own code are
# caught by the GoogleTest programs.
macro(_quor_qtest_properties test)
  set_tests_properties(${test} PROPERTIES ENVIRONMENT "${env};ASAN_OPTIONS=detect_leaks=0" TIMEOUT 600)
endmacro()

# quor_fast_moc(): every target with AUTOMOC under the current folder runs moc
# through cmake/moc-wrapper.sh.in, which leaves out the include folders under
# /usr (see there). Called once at the end of the top CMakeLists.txt.
function(quor_fast_moc)
  get_target_property(real_moc Qt6::moc IMPORTED_LOCATION)
  if(NOT real_moc)
    return()
  endif()
  set(QUOR_REAL_MOC ${real_moc})
  set(wrapper ${CMAKE_BINARY_DIR}/moc-wrapper)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/moc-wrapper.sh.in ${wrapper} @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                  WORLD_READ WORLD_EXECUTE)
  set(dirs ${CMAKE_SOURCE_DIR})
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(subs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${subs})
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(t ${targets})
      get_target_property(automoc ${t} AUTOMOC)
      if(automoc)
        set_target_properties(${t} PROPERTIES AUTOMOC_EXECUTABLE ${wrapper})
      endif()
    endforeach()
  endwhile()
endfunction()

# Precompiled header: with clang, a unity build compiles cmake/pch/quor_pch.h
# (the standard, Qt and GoogleTest headers the sources include) once, in the
# target quor_pch, and every library and program of the project reuses it;
# each batch then reads the parsed headers instead of parsing them again.
# clang accepts the header with any target's definitions as long as none is
# defined to another value, so the header is built without the per-target
# ones (QT_TESTCASE_BUILDDIR, QUOR_*). The file-by-file build (QUOR_UNITY=OFF)
# has none, so it still shows a missing include. Called once at the end of the
# top CMakeLists.txt.
option(QUOR_PCH "Unity builds with clang share one precompiled header" ON)
function(quor_share_pch)
  if(NOT QUOR_PCH OR NOT QUOR_UNITY OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    return()
  endif()
  set(src ${CMAKE_BINARY_DIR}/quor_pch.cpp)
  file(WRITE ${src} "// the target that builds the shared precompiled header\n")
  add_library(quor_pch STATIC ${src})
  set_target_properties(quor_pch PROPERTIES AUTOMOC OFF UNITY_BUILD OFF)
  target_link_libraries(quor_pch PRIVATE Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Network Qt6::Sql)
  if(TARGET GTest::gtest)
    target_link_libraries(quor_pch PRIVATE GTest::gtest)
  endif()
  # Qt Test's headers and macro, without its per-folder QT_TESTCASE_BUILDDIR.
  get_target_property(test_includes Qt6::Test INTERFACE_INCLUDE_DIRECTORIES)
  target_include_directories(quor_pch PRIVATE ${test_includes})
  target_compile_definitions(quor_pch PRIVATE QT_TESTLIB_LIB)
  target_precompile_headers(quor_pch PRIVATE ${CMAKE_SOURCE_DIR}/cmake/pch/quor_pch.h)
  set(dirs ${CMAKE_SOURCE_DIR})
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(subs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${subs})
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(t ${targets})
      get_target_property(type ${t} TYPE)
      if(NOT t STREQUAL "quor_pch" AND type MATCHES "^(STATIC_LIBRARY|EXECUTABLE|OBJECT_LIBRARY)$")
        # A program without Qt (quor-xlsread) keeps its own headers.
        get_target_property(libs ${t} LINK_LIBRARIES)
        if(libs MATCHES "Qt6::|quor_")
          target_precompile_headers(${t} REUSE_FROM quor_pch)
        endif()
      endif()
    endforeach()
  endwhile()
endfunction()
