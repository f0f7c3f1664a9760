// The part of every lazy stub's first call that all stubs share (x86-64, System V calling
// convention). Entered by jump from a stub's entry with the stub's index pushed on the stack
// and the library's table in %r11; everything the caller passed in registers is kept (integer
// and vector argument registers, and %rax, the vector-register count of a variadic call) and
// stack arguments are not touched, so the function is entered as if it had been called.
    .text
    .globl lirra_lazy_enter
    .hidden lirra_lazy_enter
    .type lirra_lazy_enter, @function
    .p2align 4
lirra_lazy_enter:
    .cfi_startproc
    // On entry: (%rsp) = stub index, 8(%rsp) = the caller's return address.
    .cfi_adjust_cfa_offset 8
    pushq %rbp
    .cfi_adjust_cfa_offset 8
    .cfi_offset %rbp, -24
    movq %rsp, %rbp
    .cfi_def_cfa_register %rbp
    // 8 integer registers and 8 vector registers, with the stack aligned to 16 for the call.
    subq $200, %rsp
    movq %rdi, 0(%rsp)
    movq %rsi, 8(%rsp)
    movq %rdx, 16(%rsp)
    movq %rcx, 24(%rsp)
    movq %r8, 32(%rsp)
    movq %r9, 40(%rsp)
    movq %rax, 48(%rsp)
    movq %r10, 56(%rsp)
    movdqu %xmm0, 64(%rsp)
    movdqu %xmm1, 80(%rsp)
    movdqu %xmm2, 96(%rsp)
    movdqu %xmm3, 112(%rsp)
    movdqu %xmm4, 128(%rsp)
    movdqu %xmm5, 144(%rsp)
    movdqu %xmm6, 160(%rsp)
    movdqu %xmm7, 176(%rsp)
    movq %r11, %rdi
    movq 8(%rbp), %rsi
    call lirra_lazy_resolve
    movq %rax, %r11
    movq 0(%rsp), %rdi
    movq 8(%rsp), %rsi
    movq 16(%rsp), %rdx
    movq 24(%rsp), %rcx
    movq 32(%rsp), %r8
    movq 40(%rsp), %r9
    movq 48(%rsp), %rax
    movq 56(%rsp), %r10
    movdqu 64(%rsp), %xmm0
    movdqu 80(%rsp), %xmm1
    movdqu 96(%rsp), %xmm2
    movdqu 112(%rsp), %xmm3
    movdqu 128(%rsp), %xmm4
    movdqu 144(%rsp), %xmm5
    movdqu 160(%rsp), %xmm6
    movdqu 176(%rsp), %xmm7
    movq %rbp, %rsp
    .cfi_def_cfa_register %rsp
    popq %rbp
    .cfi_adjust_cfa_offset -8
    .cfi_restore %rbp
    // Drop the stub index: the stack is as the caller left it, its return address on top.
    addq $8, %rsp
    .cfi_adjust_cfa_offset -8
    jmpq *%r11
    .cfi_endproc
    .size lirra_lazy_enter, .-lirra_lazy_enter

    .section .note.GNU-stack,"",@progbits
