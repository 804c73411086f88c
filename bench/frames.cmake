lumora_add_bench(bench_frames SOURCES ${CMAKE_CURRENT_LIST_DIR}/frame_budget.cpp
  LIBS lumora_scenes lumora_platform_engine lumora_engine)
target_compile_definitions(bench_frames PRIVATE LUMORA_ASSET_DIR="${LUMORA_ASSET_DIR}")
