# pendant_add_test(NAME SOURCES a.cpp b.cpp LIBS x y [QT])
# One GoogleTest executable registered with CTest. QT gives it a QApplication
# main and runs it on the offscreen platform.
# Without GoogleTest (scripts/run installs only what running needs) the tests
# are left out; scripts/test installs it.
find_package(GTest QUIET)

function(pendant_add_test name)
  cmake_parse_arguments(T "QT" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(T_QT)
    add_executable(${name} ${T_SOURCES} ${PROJECT_SOURCE_DIR}/tests/support/qt_main.cpp)
    target_link_libraries(${name} PRIVATE GTest::gtest Qt5::Widgets ${T_LIBS})
  else()
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE GTest::gtest_main ${T_LIBS})
  endif()
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests/support)
  target_compile_definitions(${name} PRIVATE
    PENDANT_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    PENDANT_STAGE_DIR="${PENDANT_STAGE}"
    PENDANT_BINARY_DIR="${CMAKE_BINARY_DIR}"
    # The programs a test starts run under the emulator that runs the test.
    PENDANT_TEST_EMULATOR="${CMAKE_CROSSCOMPILING_EMULATOR}")
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  if(CMAKE_CROSSCOMPILING_EMULATOR)
    # Under emulation everything runs several times slower.
    math(EXPR T_TIMEOUT "${T_TIMEOUT} * 4")
  endif()
  if(TARGET qemu_no_pidfd)
    add_dependencies(${name} qemu_no_pidfd)
  endif()
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;PENDANT_TEST_OUTPUT=${CMAKE_BINARY_DIR}/test-output")
endfunction()
