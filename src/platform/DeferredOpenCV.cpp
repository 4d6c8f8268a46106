// SPDX-License-Identifier: GPL-3.0-or-later
// OpenCV is opened at its first call (platform/DeferredLibraries.h). What
// the program needs of it before then is here: the empty picture, which the
// windows make as members before the main window is painted, and the type
// information code refers to (a frame pool's allocator derives from OpenCV's,
// a loop run over a picture's rows from its loop body; OpenCV's errors are
// caught by type), which cannot wait for a call.

#ifdef OVERHEAD_DEFERRED_LIBRARIES

#include <opencv2/core/mat.hpp>

// The library's own values: the library goes on with a picture made here.
cv::Mat::Mat() noexcept
    : flags(MAGIC_VAL), dims(0), rows(0), cols(0), data(nullptr), datastart(nullptr), dataend(nullptr),
      datalimit(nullptr), allocator(nullptr), u(nullptr), size(&rows), step(0) {}

// Hidden, as the jumps are: OpenCV keeps its own once it is open. Type
// information is matched by name, so an error the library throws is caught
// here as its own type. Laid out as the compiler lays out a class's.
__asm__(R"(
    .hidden _ZN2cv3MatC1Ev
    .hidden _ZN2cv3MatC2Ev

    .section .data.rel.ro,"aw"
    .p2align 3
    .globl _ZTIN2cv9ExceptionE
    .hidden _ZTIN2cv9ExceptionE
    .type _ZTIN2cv9ExceptionE,@object
    .size _ZTIN2cv9ExceptionE,24
_ZTIN2cv9ExceptionE:
    .quad _ZTVN10__cxxabiv120__si_class_type_infoE+16
    .quad .Lcv_exception_name
    .quad _ZTISt9exception
    .globl _ZTIN2cv12MatAllocatorE
    .hidden _ZTIN2cv12MatAllocatorE
    .type _ZTIN2cv12MatAllocatorE,@object
    .size _ZTIN2cv12MatAllocatorE,16
_ZTIN2cv12MatAllocatorE:
    .quad _ZTVN10__cxxabiv117__class_type_infoE+16
    .quad .Lcv_mat_allocator_name

    # The allocator's and the loop body's base tables, which an unoptimised
    # build refers to from the bases' inline constructors. Each is in place
    # only while a base is made or unmade, which calls nothing through it.
    .globl _ZTVN2cv12MatAllocatorE
    .hidden _ZTVN2cv12MatAllocatorE
    .type _ZTVN2cv12MatAllocatorE,@object
    .size _ZTVN2cv12MatAllocatorE,104
_ZTVN2cv12MatAllocatorE:
    .quad 0
    .quad _ZTIN2cv12MatAllocatorE
    .rept 11
    .quad __cxa_pure_virtual
    .endr

    .globl _ZTVN2cv16ParallelLoopBodyE
    .hidden _ZTVN2cv16ParallelLoopBodyE
    .type _ZTVN2cv16ParallelLoopBodyE,@object
    .size _ZTVN2cv16ParallelLoopBodyE,40
_ZTVN2cv16ParallelLoopBodyE:
    .quad 0
    .quad _ZTIN2cv16ParallelLoopBodyE
    .rept 3
    .quad __cxa_pure_virtual
    .endr

    .globl _ZTIN2cv16ParallelLoopBodyE
    .hidden _ZTIN2cv16ParallelLoopBodyE
    .type _ZTIN2cv16ParallelLoopBodyE,@object
    .size _ZTIN2cv16ParallelLoopBodyE,16
_ZTIN2cv16ParallelLoopBodyE:
    .quad _ZTVN10__cxxabiv117__class_type_infoE+16
    .quad .Lcv_parallel_loop_body_name

    .section .rodata
.Lcv_parallel_loop_body_name:
    .asciz "N2cv16ParallelLoopBodyE"
.Lcv_exception_name:
    .asciz "N2cv9ExceptionE"
.Lcv_mat_allocator_name:
    .asciz "N2cv12MatAllocatorE"
    .text
)");

#endif
