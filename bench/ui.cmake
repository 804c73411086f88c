lumora_add_bench(bench_ui SOURCES ${CMAKE_CURRENT_LIST_DIR}/ui_bench.cpp LIBS lumora_engine lumora_scenes)
target_compile_definitions(bench_ui PRIVATE LUMORA_ASSET_DIR="${LUMORA_ASSET_DIR}")
