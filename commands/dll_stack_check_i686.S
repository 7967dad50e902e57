/* std::uint64_t JichuanCallWithStackCheck(const void* function, const std::uint32_t* words,
 *                                         std::uint32_t wordCount, std::int32_t* stackDifference)
 *
 * Pushes the argument words from the last to the first, calls the function as stdcall and
 * stores how far the stack level after the call lies from the level before the pushes: 0
 * when the function removed exactly the bytes that were passed. The level is then put
 * back whatever the function did, and its EDX:EAX result is handed on. 32-bit x86 only.
 */
#ifdef __ELF__
#define SYMBOL(name) name
#else
#define SYMBOL(name) _##name
#endif

        .text
        .globl  SYMBOL(JichuanCallWithStackCheck)
SYMBOL(JichuanCallWithStackCheck):
        pushl   %ebp
        movl    %esp, %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        movl    12(%ebp), %esi          /* words */
        movl    16(%ebp), %ecx          /* wordCount */
        movl    %esp, %ebx              /* the level before the pushes; the callee keeps EBX */
        leal    (%esi,%ecx,4), %edi
1:      cmpl    %esi, %edi
        je      2f
        subl    $4, %edi
        pushl   (%edi)
        jmp     1b
2:      call    *8(%ebp)
        movl    %esp, %ecx
        subl    %ebx, %ecx
        movl    %ebx, %esp
        movl    20(%ebp), %edi
        movl    %ecx, (%edi)
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        ret

#ifdef __ELF__
        .section .note.GNU-stack,"",@progbits
#endif
