# Registers a widget test (Qt Test, offscreen) with ctest: one executable per file.
function(txt_add_widget_test name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE txtgui Qt6::Test)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TXT_CORPUS=${TXT_CORPUS_DIR};TXT_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
    TIMEOUT 300 LABELS widget)
endfunction()
