# The other process of the remote suites and of the remote benchmark: included by the suites'
# folder, or by the benchmarks' when the suites are not built.
add_executable(remote_peer "${CMAKE_CURRENT_LIST_DIR}/peer/remotepeer.cpp" "${CMAKE_CURRENT_LIST_DIR}/remotetest.cpp")
target_include_directories(remote_peer PRIVATE "${PROJECT_SOURCE_DIR}/tests" "${CMAKE_CURRENT_LIST_DIR}")
target_link_libraries(remote_peer PRIVATE zov_webremote zov_data zov_time zov_core GTest::gtest zov_warnings)
