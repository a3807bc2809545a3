| Snippets for the 68020 instruction tests.  The test sets the registers,
| calls a snippet and checks registers, condition codes and memory; each
| snippet is one instruction (or a short sequence) followed by rts.
        .text
        .globl _start
_start: rts

| Bit fields, register forms
t_bfextu_reg:   bfextu d0{4:8},d1
                rts
t_bfexts_reg:   bfexts d0{0:4},d1
                rts
t_bfextu_wrap:  bfextu d0{28:8},d1
                rts
t_bfextu_dneg:  bfextu d0{d2:8},d1
                rts
t_bfextu_w0:    bfextu d0{0:d3},d1
                rts
t_bfffo_none:   bfffo d0{4:8},d1
                rts
t_bfffo_reg:    bfffo d0{4:8},d1
                rts
t_bfins_wrap:   bfins d1,d0{28:8}
                rts
t_bfchg_reg:    bfchg d0{8:8}
                rts
t_bfclr_reg:    bfclr d0{0:4}
                rts
t_bfset_wrap:   bfset d0{30:4}
                rts
t_bftst_reg:    bftst d0{0:1}
                rts
| Bit fields, memory forms (a0 points into the scratch area)
t_bfextu_mem:   bfextu (a0){4:12},d1
                rts
t_bfextu_mneg:  bfextu (a0){d2:8},d1
                rts
t_bfins_mem5:   bfins d1,(a0){4:32}
                rts
t_bfset_mneg:   bfset (a0){d2:4}
                rts
t_bfffo_mneg:   bfffo (a0){d2:16},d1
                rts
t_bfexts_mem:   bfexts (a0){7:2},d1
                rts
t_bfffo_mnone:  bfffo (a0){d2:d3},d1
                rts

| Long multiply and divide
t_divs_l:       divs.l d0,d1
                rts
t_divsl_l:      divsl.l d0,d2:d1
                rts
t_divs_l64:     divs.l d0,d2:d1
                rts
t_divu_l64:     divu.l d0,d2:d1
                rts
t_divu_l:       divu.l d0,d1
                rts
t_divul_l:      divul.l d0,d2:d1
                rts
t_mulu_l64:     mulu.l d0,d2:d1
                rts
t_muls_l64:     muls.l d0,d2:d1
                rts
t_muls_l:       muls.l d0,d1
                rts
t_mulu_l:       mulu.l d0,d1
                rts

| Compare and swap (a0, a1 point into the scratch area)
t_cas_l:        cas.l d0,d1,(a0)
                rts
t_cas_w:        cas.w d0,d1,(a0)
                rts
t_cas_b:        cas.b d0,d1,(a0)
                rts
t_cas2_l:       cas2.l d0:d1,d2:d3,(a0):(a1)
                rts
t_cas2_w:       cas2.w d0:d1,d2:d3,(a0):(a1)
                rts

| Bounds (a0 points at the bound pair)
t_cmp2_b:       cmp2.b (a0),d1
                rts
t_cmp2_w_an:    cmp2.w (a0),a1
                rts
t_chk2_l:       chk2.l (a0),d1
                rts
t_chk2_b:       chk2.b (a0),d1
                rts

| TRAPcc: d7 proves that execution went on past the operand
t_trapeq:       trapeq
                moveq #1,d7
                rts
t_trapne_w:     trapne.w #0x1234
                moveq #1,d7
                rts
t_trapne_l:     trapne.l #0x12345678
                moveq #1,d7
                rts
t_trapt:        trapt
                moveq #1,d7
                rts
t_trapf_l:      trapf.l #0x4e754e75
                moveq #1,d7
                rts

| BCD packing
t_pack_reg:     pack d0,d1,#0
                rts
t_pack_adj:     pack d0,d1,#0x0304
                rts
t_pack_mem:     pack -(a0),-(a1),#0
                rts
t_unpk_reg:     unpk d0,d1,#0x3030
                rts
t_unpk_mem:     unpk -(a0),-(a1),#0x3030
                rts

| Sign extension, frames, returns
t_extb:         extb.l d0
                rts
t_link_l:       link.l a6,#-0x10000
                move.l a6,d0
                move.l sp,d1
                move.l (a6),d2
                unlk a6
                rts
t_rtd:          move.l #1,-(sp)
                move.l #2,-(sp)
                bsr.s 1f
                rts
1:              move.l (4,sp),d0
                rtd #8

| Divide by zero and overflow: format-2 and no exception
t_divs_zero:    divs.l d0,d1
                rts
t_divu_zero64:  divu.l d0,d2:d1
                rts
t_trap5:        trap #5
                rts

| VBR: exceptions taken through a moved table return with RTE
t_vbr_move:     movec d0,vbr
                movec vbr,d1
                trap #3
                rts
t_vbr_rte:      movec vbr,d6
                lea (vtable,pc),a0
                movec a0,vbr
                move.l sp,d4
                moveq #0,d5
                trap #1
                move.w d2,d3
                trapt
                chk.w #5,d1
                cmp.l sp,d4
                seq d0
                movec d6,vbr
                rts
vhandler:       addq.l #1,d5
                move.w (6,sp),d2
                rte
                .balign 4
vtable:         .rept 256
                .long vhandler
                .endr

| Memory-indirect and full-format modes (a0 = 0x200000, d1 = 2, a1 = 0x201000)
t_ea_pre:       lea ([8,a0,d1.l*4],0x20),a3
                rts
t_ea_post:      lea ([0x10,a0],d1.l*4,0x18),a3
                rts
t_ea_bs:        lea ([0x200010.l],0x20),a3
                rts
t_ea_is:        lea ([0x10,a0],0x20),a3
                rts
t_ea_noind:     lea (0x201010.l,d1.l*8),a3
                rts
t_ea_wordix:    lea (0x24,a1,d2.w*2),a3
                rts
t_ea_pc:        lea ([ptr,pc],0x20),a3
                rts
t_ea_pcix:      lea ([ptrtab,pc,d1.l*4],0x20),a3
                rts
t_ea_postneg:   lea ([0x10,a0],d1.l*4,-8),a3
                rts
t_ea_null:      lea ([a2]),a3
                rts
t_ea_zpc:       lea ([0x200010.l,zpc]),a3
                rts
t_ea_brief:     lea (-4,a1,d1.w*8),a3
                rts
t_ea_load:      move.l ([8,a0,d1.l*4],0x20),d0
                rts
t_ea_store:     move.l d0,([0x10,a0],d1.l*4,0x18)
                rts
t_ea_bfield:    bfextu ([0x10,a0]){8:16},d0
                rts
                .balign 4
ptr:            .long 0x201000
ptrtab:         .long 0, 0, 0x201000

| Exception entries
t_illegal:      illegal
                rts
t_linea:        .word 0xa123
                rts
t_linef:        .word 0xf200, 0x0000
                rts
t_movec_bad:    .word 0x4e7a, 0x0123
                rts
t_priv:         move.w #0x2700,sr
                rts
t_movec_user:   movec vbr,d0
                rts
t_trapv:        trapv
                rts
t_user_trap:    trap #0
                rts
t_spin:         addq.l #1,d0
                bra.s t_spin
t_moves:        moves.l d0,(a0)
                moves.w (a0),d1
                rts
t_ea_pcbrief:   lea (ptrtab,pc,d1.w*4),a3
                move.l (ptrtab,pc,d1.l*4),d0
                rts
t_bfextu_mem5:  bfextu (a0){d2:32},d1
                rts
t_bfchg_mem:    bfchg (a0){3:10}
                rts
t_trace:        move.w #0xa700,sr
                nop
                rts
t_stop:         stop #0x2000
                moveq #1,d7
                rts
t_misaligned:   move.l (a0),d0
                move.w (1,a0),d1
                move.l d0,(a1)
                addq.l #1,(3,a1)
                rts
t_movem_predec: movem.l d0/a0-a1,-(a0)
                rts
t_move_sr_user: move.w sr,d0
                rts
t_move_ccr_user: move.w ccr,d0
                rts
t_rte_badfmt:   move.w #0xf000,-(sp)
                pea (1f,pc)
                move.w #0x2700,-(sp)
                rte
1:              rts
t_hook_abort:   moveq #1,d0
                moveq #2,d1
                moveq #3,d2
                rts
t_movec_rt:     movec d0,sfc
                movec sfc,d1
                movec d0,dfc
                movec dfc,d2
                movec d0,cacr
                movec cacr,d3
                movec a2,usp
                move.l usp,a3
                movec a4,msp
                movec msp,d5
                movec isp,d6
                rts
