lumora_add_bench(bench_effects SOURCES ${CMAKE_CURRENT_LIST_DIR}/effects_bench.cpp LIBS lumora_engine)
