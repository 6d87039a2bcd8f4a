# Method 10 encoder: run-length stage and dictionary coder.
add_library(encoder10 STATIC method10.cpp method10_model.cpp method10_runs.cpp)
target_link_libraries(encoder10 PUBLIC decoders)

add_executable(method10_encoder_tests tests/method10_roundtrip_test.cpp)
target_link_libraries(method10_encoder_tests PRIVATE encoder10 decoders decoder_test_support GTest::gtest_main)
gtest_discover_tests(method10_encoder_tests)
