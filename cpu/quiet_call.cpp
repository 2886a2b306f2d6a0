// The stub of quiet_call (cpu/core.h) on the console's MIPS: calls the
// function in $6 with the arguments in $4 and $5 and returns its result in
// $2, keeping every other register the compiler may hold a value in across
// the call (the caller-saved ones but the argument registers $4 to $6 and
// $25, which the call declares changed; hi and lo are declared clobbered,
// $1 is the assembler's); returns through $24.
#include "cpu/core.h"

#ifdef P92_QUIET_CALLS
asm(R"(
  .text
  .globl p92_quiet_call
  .type p92_quiet_call, @function
  .set push
  .set noreorder
  .set noat
p92_quiet_call:
  addiu $sp, $sp, -88
  sw $3, 20($sp)
  sw $7, 36($sp)
  sw $8, 40($sp)
  sw $9, 44($sp)
  sw $10, 48($sp)
  sw $11, 52($sp)
  sw $12, 56($sp)
  sw $13, 60($sp)
  sw $14, 64($sp)
  sw $15, 68($sp)
  sw $24, 72($sp)
  sw $31, 80($sp)
  move $25, $6
  jalr $25
  nop
  lw $3, 20($sp)
  lw $7, 36($sp)
  lw $8, 40($sp)
  lw $9, 44($sp)
  lw $10, 48($sp)
  lw $11, 52($sp)
  lw $12, 56($sp)
  lw $13, 60($sp)
  lw $14, 64($sp)
  lw $15, 68($sp)
  lw $24, 72($sp)
  lw $31, 80($sp)
  jr $24
  addiu $sp, $sp, 88
  .set pop
  .size p92_quiet_call, .-p92_quiet_call
)");
#endif
