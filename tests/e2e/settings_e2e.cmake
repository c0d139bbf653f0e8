# The bookmark auto-save killed with SIGKILL at random moments, mostly inside a write: Config.ini
# must always read back whole. Bounded to 300 kills or 180 seconds, whichever comes first.
add_test(NAME e2e_settings_kill
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/settings_kill_e2e.py $<TARGET_FILE:txtreader> 300 180)
set_tests_properties(e2e_settings_kill PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 270 LABELS e2e RUN_SERIAL TRUE)
