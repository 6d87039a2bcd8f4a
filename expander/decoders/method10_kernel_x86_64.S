// The method-10 decoder's loop for a full dictionary in mode 0, for x86-64
// (System V calling convention, SSE2).
//
//   void m10_full_mode0(KernelRun* run)
//
// With the dictionary full and in mode 0, every code is 13 bits and every
// new entry is the one the replacement scan picks.  Large members spend
// nearly all their codes here.  This loop decodes code after code while
// each one is ordinary:
//   - a literal other than 90h that does not switch the mode, or a string
//     whose guessed length is right and that holds no 90h;
//   - the scan ends at an entry of age 1 with no entry of age 0 before it,
//     short of the end of the array;
//   - the code and the one after it lie within the input, and the string
//     fits the room.
// It returns at the start of the first code that is not ordinary, having
// changed nothing for it but ages that the C++ steps set the same way and
// bytes past the output position, which they overwrite.  The C++ steps
// (fastCodes in method10.cpp) then take that code, and call again.
//
// The loop reads each code one code ahead, so that the guessed length,
// which says how far the walk down the prefix chain goes, is known before
// the walk begins; the processor then finds out early when it guessed the
// walk's end wrong.
//
// Registers across the loop:
//   rbx  STATEBLOCK            r8   input position in bits (address * 8)
//   r9   output position       r10  scan position
//   r11  history position      r12  history count
//   r13  previous code number
//   r14  the next code number  r15  its guessed length
//   xmm0 stored age 1 in every byte, xmm1 stored age 0
// and for the code at hand: rbp its code number, rsi its guessed length,
// rdx the chain, rax the string's bytes, first byte lowest.

#include "expander/decoders/method10_kernel.h"

#define CODE_MASK ((1 << M10_WIDTH) - 1)

// The frame.
#define LIMIT_BITS 0(%rsp)      // the last input position a code may start at
#define LIMIT_OUT 8(%rsp)       // the last output position a code may start at
#define RUN 16(%rsp)
#define NEXT_LENGTH 24(%rsp)    // the length guess for the next entry made
#define AGE_PASSED 32(%rsp)     // stored ages: a used entry the scan has
#define AGE_NEW 40(%rsp)        //   passed, a new entry, and age 1
#define AGE_ONE 48(%rsp)
#define FRAME 56

// READ at, code, length: the code number of the 13 bits at bit position
// `at`, and the guessed length of its entry (for a literal, a byte of the
// prefix array, which is never used).  Uses rax, rcx and rdx.
.macro  READ at, code, length
        mov     \at, %rax
        mov     \at, %rcx
        shr     $3, %rax
        and     $7, %ecx
        mov     (%rax), \code
        shr     %cl, \code
        and     $CODE_MASK, \code
        sub     $M10_LITERALS, \code
        mov     \code, %rdx
        and     $CODE_MASK, %edx        // a literal maps into the prefix array
        movzbl  M10_LENGTHS(%rbx,%rdx), \length
.endm

// The age an entry on a decoded chain gets: that of a used entry, one more
// if the scan has passed it (an entry above r10 borrows the one back).
.macro  MARK_USED entry, scratch
        mov     AGE_PASSED, \scratch
        cmp     \entry, %r10
        sbb     $0, \scratch
.endm

// The end of a walk: rdx must now be the literal at the root, -(b + 1),
// and becomes its byte b, the string's first; a 90h is left to the C++
// steps.
.macro  ROOT_BYTE
        test    %rdx, %rdx
        jns     .Lleave
        not     %rdx
        cmp     $M10_REPEAT_MARK, %edx
        je      .Lleave
.endm

        .text
        .globl  m10_full_mode0
        .type   m10_full_mode0, @function
        // The loop's speed depends on where its branches fall in 64-byte
        // lines: the function starts a line, so that every program that
        // links it gets the same layout, and the loop's head sits 32 bytes
        // into a line, the best of the four places measured.
        .p2align 6
m10_full_mode0:
        push    %rbx
        push    %rbp
        push    %r12
        push    %r13
        push    %r14
        push    %r15
        sub     $FRAME, %rsp
        mov     %rdi, RUN
        mov     M10_RUN_BITS_LIMIT(%rdi), %rax
        sub     $M10_WIDTH, %rax        // room to read the next code too
        mov     %rax, LIMIT_BITS
        mov     M10_RUN_OUT_LIMIT(%rdi), %rax
        mov     %rax, LIMIT_OUT
        mov     M10_RUN_BASE(%rdi), %rbx
        mov     M10_RUN_BITS(%rdi), %r8
        mov     M10_RUN_OUT(%rdi), %r9
        mov     M10_RUN_SCAN_POSITION(%rdi), %r10
        mov     M10_RUN_HISTORY_POSITION(%rdi), %r11
        mov     M10_RUN_HISTORY_COUNT(%rdi), %r12
        mov     M10_RUN_PREVIOUS(%rdi), %r13
        mov     M10_RUN_NEXT_LENGTH(%rdi), %rax
        mov     %rax, NEXT_LENGTH
        // The stored ages the loop writes and looks for, from that of a used
        // entry the scan has not passed (rounds + 4): one it has passed
        // (rounds + 5), a new entry (rounds + 1 + 2), and age 1 (rounds + 1)
        // and age 0 (rounds) in every byte of xmm0 and xmm1.
        mov     M10_RUN_AGE_USED(%rdi), %rax
        lea     1(%rax), %ecx
        movzbl  %cl, %ecx
        mov     %rcx, AGE_PASSED
        lea     -1(%rax), %ecx
        movzbl  %cl, %ecx
        mov     %rcx, AGE_NEW
        lea     -3(%rax), %ecx
        movzbl  %cl, %ecx
        mov     %rcx, AGE_ONE
        imul    $0x01010101, %ecx, %ecx
        movd    %ecx, %xmm0
        pshufd  $0, %xmm0, %xmm0
        lea     -4(%rax), %ecx
        movzbl  %cl, %ecx
        imul    $0x01010101, %ecx, %ecx
        movd    %ecx, %xmm1
        pshufd  $0, %xmm1, %xmm1
        cmp     LIMIT_BITS, %r8
        ja      .Lleave
        READ    %r8, %rbp, %esi

        .p2align 6
        .nops   32
.Lcode:
        cmp     LIMIT_BITS, %r8
        ja      .Lleave
        cmp     LIMIT_OUT, %r9
        ja      .Lleave
        lea     M10_WIDTH(%r8), %rdi
        READ    %rdi, %r14, %r15d
        test    %rbp, %rbp
        jle     .Lnot_string

        // A string of n bytes, its guessed length: n - 1 entries down the
        // chain, then the literal at its root.  Strings of up to 8 bytes
        // gather in rax and go out in one store.
        cmp     $8, %esi
        ja      .Llong
        movzbl  M10_SUFFIX(%rbx,%rbp), %eax
        cmp     $M10_REPEAT_MARK, %eax
        je      .Lleave
        MARK_USED %rbp, %ecx
        mov     %cl, M10_AGE(%rbx,%rbp)
        movswq  M10_PREFIX(%rbx,%rbp,2), %rdx
        cmp     $2, %esi
        je      .Lchain_end

// One more entry, rdx, which must be an entry; then done if the string has
// `bytes` bytes.
.macro  STEP bytes
        test    %rdx, %rdx
        jle     .Lleave
        movzbl  M10_SUFFIX(%rbx,%rdx), %ecx
        cmp     $M10_REPEAT_MARK, %ecx
        je      .Lleave
        shl     $8, %rax
        or      %rcx, %rax
        MARK_USED %rdx, %ecx
        mov     %cl, M10_AGE(%rbx,%rdx)
        movswq  M10_PREFIX(%rbx,%rdx,2), %rdx
        cmp     $\bytes, %esi
        je      .Lchain_end
.endm
        STEP    3
        STEP    4
        STEP    5
        STEP    6
        STEP    7
        STEP    8
        jmp     .Lleave                 // a guess of 0 or 1: wrong for a string

.Lchain_end:
        ROOT_BYTE
        shl     $8, %rax
        or      %rdx, %rax
        mov     %rax, (%r9)
        mov     $1, %ecx

.Lupdate:
        // rdx the first byte, rsi the length, rcx 1 for a string code.
        // The scan: the first entry after the scan position whose stored
        // age is that of age 1 ends it and is chosen, unless one of age 0
        // comes before it.
        cmp     $(M10_MAX_ENTRY - 16), %r10
        jg      .Lleave
        movdqu  M10_AGE+1(%rbx,%r10), %xmm3
        movdqa  %xmm3, %xmm4
        pcmpeqb %xmm0, %xmm3
        pcmpeqb %xmm1, %xmm4
        pmovmskb %xmm3, %edi
        pmovmskb %xmm4, %eax
        or      %edi, %eax
        jz      .Lscan_far
        tzcnt   %eax, %eax
        bt      %eax, %edi
        jnc     .Lleave
        lea     1(%r10,%rax), %rax
.Lchosen:
        // The history flag.
        movzbl  M10_HISTORY(%rbx,%r11), %edi
        mov     %cl, M10_HISTORY(%rbx,%r11)
        sub     %rdi, %r12
        add     %rcx, %r12
        // The new entry: the previous code and this first byte, new age,
        // one byte longer than the previous string.
        mov     AGE_NEW, %edi
        mov     %dil, M10_AGE(%rbx,%rax)
        mov     %rax, %r10
        mov     %r13w, M10_PREFIX(%rbx,%rax,2)
        mov     %dl, M10_SUFFIX(%rbx,%rax)
        mov     NEXT_LENGTH, %edi
        mov     %dil, M10_LENGTHS(%rbx,%rax)
        lea     1(%rsi), %edi           // past 255 its low byte is 0: unknown
        mov     %rdi, NEXT_LENGTH
        mov     %rbp, %r13
        add     %rsi, %r9
        add     $M10_WIDTH, %r8
        // On to the next code; its guess is stale if it is the new entry.
        mov     %r14, %rbp
        mov     %r15d, %esi
        cmp     %rax, %r14
        jne     1f
        movzbl  M10_LENGTHS(%rbx,%rax), %esi
1:      inc     %r11
        cmp     $M10_HISTORY_SIZE, %r11
        jne     .Lcode
        xor     %r11d, %r11d
        jmp     .Lcode

.Lscan_far:
        // No entry of age 0 or 1 among those 16: on, 16 entries at a time,
        // while they lie inside the array.  The first of age 0 or 1 must be
        // of age 1.
        lea     17(%r10), %rax
.Lscan_block:
        cmp     $(M10_MAX_ENTRY - 15), %rax
        jg      .Lleave
        movdqu  M10_AGE(%rbx,%rax), %xmm3
        movdqa  %xmm3, %xmm4
        pcmpeqb %xmm0, %xmm3
        pcmpeqb %xmm1, %xmm4
        por     %xmm3, %xmm4
        pmovmskb %xmm4, %edi
        test    %edi, %edi
        jnz     1f
        add     $16, %rax
        jmp     .Lscan_block
1:      tzcnt   %edi, %edi
        add     %rdi, %rax
        movzbl  M10_AGE(%rbx,%rax), %edi
        cmp     AGE_ONE, %edi
        jne     .Lleave
        jmp     .Lchosen

.Llong:
        // A longer string; a guess of 0 (unknown) or 1 (wrong for a string)
        // is left to the C++ steps.  It must fit the room: up to the limit
        // and the 8 bytes after it.  Its bytes go straight out, the last
        // first.
        cmp     $2, %esi
        jb      .Lleave
        lea     (%r9,%rsi), %rax
        mov     LIMIT_OUT, %rcx
        add     $8, %rcx
        cmp     %rcx, %rax
        ja      .Lleave
        mov     %rbp, %rdx
        lea     -1(%rsi), %edi
.Llong_step:
        test    %rdx, %rdx
        jle     .Lleave
        movzbl  M10_SUFFIX(%rbx,%rdx), %ecx
        cmp     $M10_REPEAT_MARK, %ecx
        je      .Lleave
        mov     %cl, (%r9,%rdi)
        MARK_USED %rdx, %eax
        mov     %al, M10_AGE(%rbx,%rdx)
        movswq  M10_PREFIX(%rbx,%rdx,2), %rdx
        dec     %edi
        jnz     .Llong_step
        ROOT_BYTE
        mov     %dl, (%r9)
        mov     $1, %ecx
        jmp     .Lupdate

.Lnot_string:
        jz      .Lleave                 // the end of data
        mov     %rbp, %rdx
        not     %rdx
        cmp     $M10_REPEAT_MARK, %edx
        je      .Lleave
        // A literal lowers the history count if it replaces a string's flag;
        // below 375 the mode switches.
        movzbl  M10_HISTORY(%rbx,%r11), %edi
        mov     %r12, %rax
        sub     %rdi, %rax
        cmp     $M10_MODE_ZERO_AT, %rax
        jl      .Lleave
        mov     %dl, (%r9)
        mov     $1, %esi
        xor     %ecx, %ecx
        jmp     .Lupdate

.Lleave:
        mov     RUN, %rdi
        mov     %r8, M10_RUN_BITS(%rdi)
        mov     %r9, M10_RUN_OUT(%rdi)
        mov     %r10, M10_RUN_SCAN_POSITION(%rdi)
        mov     %r11, M10_RUN_HISTORY_POSITION(%rdi)
        mov     %r12, M10_RUN_HISTORY_COUNT(%rdi)
        mov     %r13, M10_RUN_PREVIOUS(%rdi)
        mov     NEXT_LENGTH, %rax
        mov     %rax, M10_RUN_NEXT_LENGTH(%rdi)
        add     $FRAME, %rsp
        pop     %r15
        pop     %r14
        pop     %r13
        pop     %r12
        pop     %rbp
        pop     %rbx
        ret
        .size   m10_full_mode0, .-m10_full_mode0

        .section .note.GNU-stack,"",@progbits
