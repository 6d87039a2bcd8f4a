# Method 10: the dictionary decoder with its run-length stage.
target_sources(decoders PRIVATE method10.cpp method10_fast.cpp)
# On x86-64 the loop for a full dictionary in mode 0 is in assembly.
set(NEV_METHOD10_KERNEL OFF)
if(NEV_ASM_KERNELS AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  set(NEV_METHOD10_KERNEL ON)
  target_sources(decoders PRIVATE method10_kernel_x86_64.S)
  target_compile_definitions(decoders PRIVATE NEV_METHOD10_KERNEL)
endif()

add_executable(method10_decoder_tests tests/method10_decode_test.cpp)
target_link_libraries(method10_decoder_tests PRIVATE decoders decoder_test_support GTest::gtest_main)
gtest_discover_tests(method10_decoder_tests)
target_sources(method10_decoder_tests PRIVATE tests/method10_scan_test.cpp
               tests/method10_model_test.cpp tests/method10_kernel_test.cpp)

# The decoder as the stub builds it, with the kernel and without the C++
# loop that does the same (NEV_METHOD10_KERNEL_ONLY, expander/stub.cmake),
# against the plain model and, in place of that loop, against the loop
# for a growing dictionary.  Its own objects come before the library's.
if(NEV_METHOD10_KERNEL)
  add_executable(method10_kernel_only_tests tests/method10_model_test.cpp
                 tests/method10_kernel_test.cpp method10.cpp method10_fast.cpp method10_kernel_x86_64.S)
  target_compile_definitions(method10_kernel_only_tests PRIVATE NEV_METHOD10_KERNEL NEV_METHOD10_KERNEL_ONLY)
  target_link_libraries(method10_kernel_only_tests PRIVATE decoder_test_support GTest::gtest_main)
  gtest_discover_tests(method10_kernel_only_tests TEST_PREFIX kernel_only.)
endif()
