# The download window's benchmark needs Qt and the stand-in site: its own executable.
if(NOT TXT_CORE_ONLY)
  add_executable(download_bench_top60 ${CMAKE_CURRENT_SOURCE_DIR}/download_bench_top60.cpp)
  target_link_libraries(download_bench_top60 PRIVATE txtgui benchmark::benchmark)
  target_compile_definitions(download_bench_top60 PRIVATE TXT_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endif()
