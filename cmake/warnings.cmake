# Warnings are errors, everywhere.
add_compile_options(-Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion -Werror)

# GCC 12 at -O3 reports overlapping copies inside libstdc++'s own string
# code (-Wrestrict) that cannot happen; the warning stays, but not as an error,
# so that a Release build of correct code goes through.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  add_compile_options(-Wno-error=restrict)
endif()
