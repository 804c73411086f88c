lumora_add_bench(bench_slot SOURCES slot_spin.cpp LIBS lumora_slot_model)
target_compile_definitions(bench_slot PRIVATE LUMORA_ASSET_DIR="${LUMORA_ASSET_DIR}")
