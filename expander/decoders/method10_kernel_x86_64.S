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
//     whose guessed length is right and that holds no 90h, or, if it is of
//     up to 8 bytes, one 90h not at its end followed by a count other
//     than 0;
//   - the scan ends at an entry of age 1 with no entry of age 0 before it,
//     without going round past the end of the array;
//   - the code and the one after it lie within the input, and the string
//     fits the room.
// It returns at the start of the first code that is not ordinary, having
// changed nothing for it but ages that the C++ steps set the same way and
// bytes past the output position, which they overwrite.  The C++ loop
// (codes() in method10_fast.cpp) then takes that code, and calls again.
//
// The loop reads each code one code ahead, so that the guessed length,
// which says how far the walk down the prefix chain goes, is known before
// the walk begins.  Strings of 2 to 5 bytes all take four steps down the
// chain, and those of 6 to 8 bytes seven: a step past the chain's end
// takes the last entry again, marks it again with the same age and gathers
// a byte that is shifted out afterwards.  So no branch waits on where the
// chain ends; the literals met on the way, counted, say whether the guess
// was right.
//
// Registers across the loop:
//   rbx  STATEBLOCK            r8   input position in bits (address * 8)
//   r9   output position       r10  scan position
//   r11  history position      r12  history count
//   r14  the next code number  r15  its guessed length
//   xmm0 stored age 1 in every byte, xmm1 stored age 0, xmm2 90h
// and for the code at hand: rbp its code number, rsi its guessed length,
// rdx the chain, rax the string's bytes, first byte lowest, r13 the
// literals met on the chain, then the bytes the code writes.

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
#define PREVIOUS 56(%rsp)       // the previous code number
#define SAVED 64(%rsp)          // rcx, while the scan needs cl
#define ENTRY_OUT 72(%rsp)      // the output position at the start
#define LAST_BYTE 80(%rsp)      // the byte a repeat copies there
#define FRAME 88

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

// STEP: one entry of a chain, rdx: its suffix joins rax (as the first byte
// gathered if `first` is 1), it is marked as used, and rdi becomes its
// prefix.  Unless `last` is 1, a prefix that is an entry becomes rdx, and
// a literal is counted in r13 and leaves rdx on this entry, so that the
// next step takes it again.
.macro  STEP first=0, last=0
        movzbl  M10_SUFFIX(%rbx,%rdx), %ecx
.if \first
        mov     %ecx, %eax
.else
        shl     $8, %rax
        or      %rcx, %rax
.endif
        MARK_USED %rdx, %ecx
        mov     %cl, M10_AGE(%rbx,%rdx)
        movswq  M10_PREFIX(%rbx,%rdx,2), %rdi
.if !\last
        bt      $63, %rdi
        adc     $0, %r13
        test    %rdi, %rdi
        cmovg   %rdi, %rdx
.endif
.endm

// WALK steps, total: after `steps` steps over a chain of n - 1 entries
// (n in rsi, at most steps + 1), the last step's prefix rdi must be the
// literal at the root, and r13 must have counted steps - n + 1 literals
// before it: then the chain is exactly as long as guessed.  rax becomes
// the string, first byte lowest, and rdx that byte.
.macro  WALK steps, total
        STEP    first=1
.rept \steps - 2
        STEP
.endr
        STEP    last=1
        lea     (%r13,%rsi), %ecx
        cmp     $\total, %ecx
        jne     .Lleave
        test    %rdi, %rdi
        jns     .Lleave
        not     %rdi                    // the literal's byte
        // The bytes gathered past the chain's end go: one for each literal
        // counted.
        lea     (,%r13,8), %ecx
        shr     %cl, %rax
        shl     $8, %rax
        or      %rdi, %rax
        mov     %edi, %edx
.endm

        .text
        .globl  m10_full_mode0
        .type   m10_full_mode0, @function
        // The loop's speed depends on where its branches fall in 64-byte
        // lines: the function starts a line, so that every program that
        // links it gets the same layout.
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
        mov     M10_RUN_PREVIOUS(%rdi), %rax
        mov     %rax, PREVIOUS
        mov     M10_RUN_NEXT_LENGTH(%rdi), %rax
        mov     %rax, NEXT_LENGTH
        mov     %r9, ENTRY_OUT
        mov     M10_RUN_LAST_BYTE(%rdi), %rax
        mov     %rax, LAST_BYTE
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
        mov     $(M10_REPEAT_MARK * 0x01010101), %ecx
        movd    %ecx, %xmm2
        pshufd  $0, %xmm2, %xmm2
        cmp     LIMIT_BITS, %r8
        ja      .Lleave
        READ    %r8, %rbp, %esi

        .p2align 6
.Lcode:
        cmp     LIMIT_BITS, %r8
        ja      .Lleave
        cmp     LIMIT_OUT, %r9
        ja      .Lleave
        lea     M10_WIDTH(%r8), %rdi
        READ    %rdi, %r14, %r15d
        test    %rbp, %rbp
        jle     .Lnot_string
        mov     %rbp, %rdx
        xor     %r13d, %r13d
        lea     -2(%rsi), %ecx
        cmp     $3, %ecx
        ja      .Lsix_or_more
        // 2 to 5 bytes.
        WALK    4, 5

.Lstring:
        // rax the string of 2 to 8 bytes, rdx its first byte, rsi its
        // length.  Without a 90h it goes out in one store.
        movq    %rax, %xmm3
        pcmpeqb %xmm2, %xmm3
        pmovmskb %xmm3, %ecx
        test    %ecx, %ecx
        jnz     .Lmarked
        mov     %rax, (%r9)
        mov     %rsi, %r13
        mov     $1, %ecx

.Lupdate:
        // rdx the first byte, rsi the length, r13 the bytes written, rcx 1
        // for a string code.  The scan: the first entry after the scan
        // position whose stored age is that of age 1 ends it and is chosen,
        // unless one of age 0 comes before it.  The 16 ages loaded may
        // reach past the array into the history, inside STATEBLOCK.
        movdqu  M10_AGE+1(%rbx,%r10), %xmm3
        movdqa  %xmm3, %xmm4
        pcmpeqb %xmm0, %xmm3
        pcmpeqb %xmm1, %xmm4
        pmovmskb %xmm3, %edi
        pmovmskb %xmm4, %eax
        or      %edi, %eax
        cmp     $(M10_MAX_ENTRY - 16), %r10
        jg      .Lnear_end
.Lscan_near:
        test    %eax, %eax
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
        mov     PREVIOUS, %rdi
        mov     %di, M10_PREFIX(%rbx,%rax,2)
        mov     %dl, M10_SUFFIX(%rbx,%rax)
        mov     NEXT_LENGTH, %edi
        mov     %dil, M10_LENGTHS(%rbx,%rax)
        lea     1(%rsi), %edi           // past 255 its low byte is 0: unknown
        mov     %rdi, NEXT_LENGTH
        mov     %rbp, PREVIOUS
        add     %r13, %r9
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

.Lsix_or_more:
        cmp     $6, %ecx
        ja      .Llong
        // 6 to 8 bytes.
        WALK    7, 8
        jmp     .Lstring

.Lnear_end:
        // The 16 ages reach past the array's end: only the lanes of entries
        // count.  Without an entry of age 0 or 1 among them the scan would go
        // round to entry 1, which the C++ steps take.
        cmp     $M10_MAX_ENTRY, %r10
        jae     .Lleave
        mov     %rcx, SAVED
        lea     (32 - M10_MAX_ENTRY)(%r10), %ecx   // 32 less the lanes of entries
        shl     %cl, %eax
        shr     %cl, %eax
        mov     SAVED, %rcx
        test    %eax, %eax
        jz      .Lleave
        jmp     .Lscan_near

.Lscan_far:
        // No entry of age 0 or 1 among those 16: on, 16 entries at a time.
        // The first of age 0 or 1 must be of age 1.
        lea     17(%r10), %rax
.Lscan_block:
        cmp     $(M10_MAX_ENTRY - 15), %rax
        jg      .Lscan_last
        movdqu  M10_AGE(%rbx,%rax), %xmm3
        movdqa  %xmm3, %xmm4
        pcmpeqb %xmm0, %xmm3
        pcmpeqb %xmm1, %xmm4
        por     %xmm3, %xmm4
        pmovmskb %xmm4, %edi
        test    %edi, %edi
        jnz     .Lscan_found
        add     $16, %rax
        jmp     .Lscan_block
.Lscan_last:
        // The last block reaches past the array's end; as at .Lnear_end,
        // a scan that finds nothing in its lanes of entries goes round.
        cmp     $M10_MAX_ENTRY, %rax
        jg      .Lleave
        movdqu  M10_AGE(%rbx,%rax), %xmm3
        movdqa  %xmm3, %xmm4
        pcmpeqb %xmm0, %xmm3
        pcmpeqb %xmm1, %xmm4
        por     %xmm3, %xmm4
        pmovmskb %xmm4, %edi
        mov     %rcx, SAVED
        lea     (31 - M10_MAX_ENTRY)(%rax), %ecx   // 32 less the lanes of entries
        shl     %cl, %edi
        shr     %cl, %edi
        mov     SAVED, %rcx
        test    %edi, %edi
        jz      .Lleave
.Lscan_found:
        tzcnt   %edi, %edi
        add     %rdi, %rax
        movzbl  M10_AGE(%rbx,%rax), %edi
        cmp     AGE_ONE, %edi
        jne     .Lleave
        jmp     .Lchosen

.Lmarked:
        // A 90h in the string, ecx the mask of its bytes.  One 90h followed
        // by a count n of 1 or more within the string stands for the last
        // byte n times: the string's bytes before the 90h go out, then n - 1
        // copies of the last byte, then the bytes after the count.  The last
        // byte is the one before the 90h, or if the 90h begins the string,
        // the byte before the output position, since nothing the kernel
        // writes changes it but an ordinary byte or a copy of it.  A 90h
        // that ends the string or counts 0 (which writes a 90h, not the last
        // byte) is left to the C++ steps, and so are two of them.
        lea     -1(%rcx), %edi
        test    %edi, %ecx
        jnz     .Lleave
        tzcnt   %ecx, %edi              // the 90h's place in the string
        lea     2(%rdi), %ecx
        cmp     %esi, %ecx
        ja      .Lleave
        lea     8(,%rdi,8), %ecx
        mov     %rax, %rdx
        shr     %cl, %rdx
        movzbl  %dl, %edx               // the count
        test    %edx, %edx
        jz      .Lleave
        // Written: the string less the 90h and the count, and the copies.
        // The copies go 16 bytes at a time, up to 15 past the string's end,
        // which must lie 16 bytes short of the room's end.
        lea     -3(%rsi,%rdx), %r13
        lea     8(%r9,%r13), %rcx
        cmp     LIMIT_OUT, %rcx
        ja      .Lleave
        mov     %rax, (%r9)
        test    %edi, %edi
        jz      .Lmarked_first
        movzbl  -1(%r9,%rdi), %ecx      // the byte before the 90h
.Lmarked_copies:
        imul    $0x01010101, %ecx, %ecx
        movd    %ecx, %xmm3
        pshufd  $0, %xmm3, %xmm3
        lea     (%r9,%rdi), %rcx        // where the copies go
        lea     -1(%rcx,%rdx), %rdx     // and where they end
1:      movdqu  %xmm3, (%rcx)
        add     $16, %rcx
        cmp     %rdx, %rcx
        jb      1b
        // The bytes after the count.  Where there are none (the count ends
        // the string) a shift of 64 bits leaves the string as it was, and it
        // lands past the bytes written, in the room.
        lea     16(,%rdi,8), %ecx
        mov     %rax, %rdi
        shr     %cl, %rax
        mov     %rax, (%rdx)
        movzbl  %dil, %edx              // the string's first byte
        mov     $1, %ecx
        jmp     .Lupdate
.Lmarked_first:
        mov     LAST_BYTE, %ecx
        cmp     ENTRY_OUT, %r9
        je      .Lmarked_copies
        movzbl  -1(%r9), %ecx
        jmp     .Lmarked_copies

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
        // The root: a literal other than 90h.
        test    %rdx, %rdx
        jns     .Lleave
        not     %rdx
        cmp     $M10_REPEAT_MARK, %edx
        je      .Lleave
        mov     %dl, (%r9)
        mov     %rsi, %r13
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
        mov     $1, %r13d
        xor     %ecx, %ecx
        jmp     .Lupdate

.Lleave:
        mov     RUN, %rdi
        mov     %r8, M10_RUN_BITS(%rdi)
        mov     %r9, M10_RUN_OUT(%rdi)
        mov     %r10, M10_RUN_SCAN_POSITION(%rdi)
        mov     %r11, M10_RUN_HISTORY_POSITION(%rdi)
        mov     %r12, M10_RUN_HISTORY_COUNT(%rdi)
        mov     PREVIOUS, %rax
        mov     %rax, M10_RUN_PREVIOUS(%rdi)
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
