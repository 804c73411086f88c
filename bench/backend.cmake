# bench_backend: a load generator for lumora-server on loopback. It seeds the
# players straight into storage, starts the server pinned to the cores it is
# told, and measures statistic updates and top-100 leaderboard reads.
add_executable(bench_backend ${CMAKE_CURRENT_LIST_DIR}/backend_load.cpp)
target_link_libraries(bench_backend PRIVATE
  lumora_backend lumora_server_test_support Boost::headers Threads::Threads CLI11::CLI11 fmt::fmt)
add_dependencies(bench_backend lumora-server)
