// Stand-ins for the functions in LazyLibraryList.h. Each jumps to the library's function once it is known; the first
// call (per function) goes through lazyResolveSlow, which keeps every argument register, asks
// orvalinthLazyResolve (LazyLibraries.cpp) to open the library and find the function, and jumps to it with the
// caller's arguments and return address untouched.

#define LAZY_LIBRARY(index, soname)
#define LAZY_FUNCTION(library, name)                                                                               \
    .text;                                                                                                         \
    .globl name;                                                                                                   \
    .hidden name;                                                                                                  \
    .type name, @function;                                                                                         \
name:                                                                                                              \
    endbr64;                                                                                                       \
    movq .Lrecord_##name(%rip), %r11;                                                                              \
    testq %r11, %r11;                                                                                              \
    jz 1f;                                                                                                         \
    jmp *%r11;                                                                                                     \
1:  leaq .Lrecord_##name(%rip), %r11;                                                                              \
    jmp lazyResolveSlow;                                                                                           \
    .size name, . - name;                                                                                          \
    .data;                                                                                                         \
    .balign 8;                                                                                                     \
.Lrecord_##name:                                                                                                   \
    .quad 0;                                                                                                       \
    .quad library;                                                                                                 \
    .quad .Lname_##name;                                                                                           \
    .section .rodata.str1.1, "aMS", @progbits, 1;                                                                  \
.Lname_##name:                                                                                                     \
    .asciz #name;

#include "cli/LazyLibraryList.h"

    .text
    .type lazyResolveSlow, @function
// %r11: the function's record { address (0 until resolved), library index, name }.
lazyResolveSlow:
    pushq %rbp
    movq %rsp, %rbp
    andq $-16, %rsp
    subq $192, %rsp
    movq %rdi, 0(%rsp)
    movq %rsi, 8(%rsp)
    movq %rdx, 16(%rsp)
    movq %rcx, 24(%rsp)
    movq %r8, 32(%rsp)
    movq %r9, 40(%rsp)
    movq %rax, 48(%rsp)
    movq %r10, 56(%rsp)
    movdqa %xmm0, 64(%rsp)
    movdqa %xmm1, 80(%rsp)
    movdqa %xmm2, 96(%rsp)
    movdqa %xmm3, 112(%rsp)
    movdqa %xmm4, 128(%rsp)
    movdqa %xmm5, 144(%rsp)
    movdqa %xmm6, 160(%rsp)
    movdqa %xmm7, 176(%rsp)
    movq %r11, %rdi
    call orvalinthLazyResolve
    movq %rax, %r11
    movq 0(%rsp), %rdi
    movq 8(%rsp), %rsi
    movq 16(%rsp), %rdx
    movq 24(%rsp), %rcx
    movq 32(%rsp), %r8
    movq 40(%rsp), %r9
    movq 48(%rsp), %rax
    movq 56(%rsp), %r10
    movdqa 64(%rsp), %xmm0
    movdqa 80(%rsp), %xmm1
    movdqa 96(%rsp), %xmm2
    movdqa 112(%rsp), %xmm3
    movdqa 128(%rsp), %xmm4
    movdqa 144(%rsp), %xmm5
    movdqa 160(%rsp), %xmm6
    movdqa 176(%rsp), %xmm7
    movq %rbp, %rsp
    popq %rbp
    jmp *%r11
    .size lazyResolveSlow, . - lazyResolveSlow

    .section .note.GNU-stack, "", @progbits
