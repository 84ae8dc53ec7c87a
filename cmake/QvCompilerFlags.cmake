# Compiler flags of every target: the arithmetic the results depend on, and
# the warnings.

include(CheckCXXSourceCompiles)

option(QV_WARNINGS_AS_ERRORS "Treat compiler warnings as errors (developers and CI)" OFF)

if(NOT CMAKE_CXX_COMPILER_ID MATCHES "^(GNU|Clang|AppleClang|IntelLLVM)$")
  message(WARNING "Untried compiler ${CMAKE_CXX_COMPILER_ID}: make sure it contracts no "
                  "multiply-add and uses no fast-math, or the results will differ")
endif()

# Every formula is evaluated in double precision exactly as written: no fused
# multiply-add, no fast-math, in every build on every compiler.
add_compile_options(-ffp-contract=off -fno-fast-math)
if(CMAKE_CXX_COMPILER_ID STREQUAL "IntelLLVM")
  add_compile_options(-fp-model=precise)  # its default is fast
endif()

# 32-bit x86 would otherwise compute in the x87's extended precision; every
# other target (x86-64 included) has double-precision arithmetic already.
# Compiled only, not linked: a 32-bit build may lack nothing but its libraries.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
check_cxx_source_compiles([=[
#if !defined(__i386__)
#error not 32-bit x86
#endif
int main() { return 0; }
]=] QV_TARGET_IS_I386)
unset(CMAKE_TRY_COMPILE_TARGET_TYPE)
if(QV_TARGET_IS_I386)
  add_compile_options(-msse2 -mfpmath=sse)
endif()

add_compile_options(-Wall -Wextra -Wpedantic -Wshadow -Wconversion)
# g++ 12 at -O3 warns about overlapping copies inside libstdc++'s own string
# concatenation (a false positive of that compiler, gone in g++ 13).
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  add_compile_options(-Wno-restrict)
endif()
if(QV_WARNINGS_AS_ERRORS)
  add_compile_options(-Werror)
endif()
