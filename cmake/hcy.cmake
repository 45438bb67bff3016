# hcy_add_unit(<target> DIR <folder> [DEPS ...])
# A static, position-independent library of every .cpp in a folder (globbed, so adding a file needs no edit here).
function(hcy_add_unit target)
  cmake_parse_arguments(U "" "DIR" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${U_DIR}/*.cpp)
  if(srcs)
    add_library(${target} STATIC ${srcs})
    target_link_libraries(${target} PUBLIC hcy_headers ${U_DEPS})
  else()
    add_library(${target} INTERFACE)
    target_link_libraries(${target} INTERFACE hcy_headers ${U_DEPS})
  endif()
endfunction()

# hcy_add_test_dir(<folder> [DEPS ...])
# One GoogleTest program per test folder, named after it, with every .cpp in it; cases are registered with ctest.
function(hcy_add_test_dir folder)
  cmake_parse_arguments(T "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  string(REPLACE "/" "_" name "test_${folder}")
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${T_DEPS} hcy_testsupport GTest::gtest GTest::gmock GTest::gtest_main)
  # Fixtures are found through HCY_TEST_DATA_DIR (compiled in); the library finds its catalogues through
  # HCY_INSTALL_DIR. One variable only: ctest would split a list of them at the ';'.
  target_compile_definitions(${name} PRIVATE HCY_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data"
    HCY_BUILD_INSTALL_DIR="${HCY_BUILD_INSTALL_DIR}")
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES ENVIRONMENT "HCY_INSTALL_DIR=${HCY_BUILD_INSTALL_DIR}"
    DISCOVERY_TIMEOUT 60)
endfunction()
