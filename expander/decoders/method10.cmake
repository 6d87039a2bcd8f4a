# Method 10: the dictionary decoder with its run-length stage.
target_sources(decoders PRIVATE method10.cpp)

add_executable(method10_decoder_tests tests/method10_decode_test.cpp)
target_link_libraries(method10_decoder_tests PRIVATE decoders GTest::gtest_main)
gtest_discover_tests(method10_decoder_tests)
target_sources(method10_decoder_tests PRIVATE tests/method10_scan_test.cpp)
