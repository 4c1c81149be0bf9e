# Installation: `cmake --install` into a temporary prefix, then the files checked.
add_test(NAME tst_install
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/dist/install.sh ${CMAKE_COMMAND} ${PROJECT_BINARY_DIR})
set_tests_properties(tst_install PROPERTIES TIMEOUT 60)
