# Method 11: the Huffman-coded matches decoder.
target_sources(decoders PRIVATE method11.cpp method11_fast.cpp method11_lookup.cpp)

add_executable(method11_decoder_tests tests/method11_decode_test.cpp)
target_link_libraries(method11_decoder_tests PRIVATE decoders decoder_test_support GTest::gtest_main)
gtest_discover_tests(method11_decoder_tests)
