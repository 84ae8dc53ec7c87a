# The instruction sets whose kernels the build holds, and the flags of each:
# decided here once for every folder that has kernels of its own. The
# portable set is always held. AVX2 (with FMA and PREFETCHW) and AVX-512
# (F, DQ, BW and VL, with AVX2, FMA and PREFETCHW, which its kernels use
# too) are held where the compiler targets x86-64 and accepts their flags,
# unless QV_WIDE_KERNELS is OFF. Every set's flags keep the arithmetic of
# every build: no contraction of a multiply and an add (cmake/QvCompilerFlags.cmake).
# Which held set a run uses is decided when it starts
# (network/instruction_sets.h).

include(CheckCXXCompilerFlag)

option(QV_WIDE_KERNELS "Build the kernels for wider instruction sets where the compiler can" ON)

set(QV_HELD_INSTRUCTION_SETS portable)
set(qv_avx2_flags -mavx2 -mfma -mprfchw -ffp-contract=off)
set(qv_avx512_flags ${qv_avx2_flags} -mavx512f -mavx512dq -mavx512bw -mavx512vl)
if(QV_WIDE_KERNELS AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$" AND CMAKE_SIZEOF_VOID_P EQUAL 8)
  foreach(set avx2 avx512)
    list(JOIN qv_${set}_flags " " flags)
    string(TOUPPER "${set}" name)
    check_cxx_compiler_flag("${flags}" QV_COMPILER_HAS_${name})
    if(QV_COMPILER_HAS_${name})
      list(APPEND QV_HELD_INSTRUCTION_SETS ${set})
    endif()
  endforeach()
endif()

# QV_HAS_<SET>_KERNELS for every held set but the portable one: what the
# tables of kernels and the declarations of each set's entry points test.
set(QV_INSTRUCTION_SET_DEFINITIONS)
foreach(set IN LISTS QV_HELD_INSTRUCTION_SETS)
  if(NOT set STREQUAL "portable")
    string(TOUPPER "${set}" name)
    list(APPEND QV_INSTRUCTION_SET_DEFINITIONS QV_HAS_${name}_KERNELS)
  endif()
endforeach()

# qv_add_kernels(TARGET SET SOURCE...): the sources of instruction set SET,
# compiled with its flags, become part of TARGET where the build holds SET,
# and nothing where it does not. They form the object library TARGET_SET,
# which shares no inline code with any other unit; the test that holds it
# to that finds it in the global property QV_WIDE_KERNELS_OF_<SET>.
function(qv_add_kernels target set)
  if(NOT set IN_LIST QV_HELD_INSTRUCTION_SETS)
    return()
  endif()
  set(objects ${target}_${set})
  add_library(${objects} OBJECT ${ARGN})
  target_include_directories(${objects} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(${objects} PRIVATE ${qv_${set}_flags})
  target_compile_definitions(${objects} PRIVATE ${QV_INSTRUCTION_SET_DEFINITIONS})
  target_sources(${target} PRIVATE $<TARGET_OBJECTS:${objects}>)
  string(TOUPPER "${set}" name)
  set_property(GLOBAL APPEND PROPERTY QV_WIDE_KERNELS_OF_${name} ${objects})
endfunction()
