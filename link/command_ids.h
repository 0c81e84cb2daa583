// The controller's command set: identifier and name of every command, in
// identifier order. The command client, the virtual controller and the tests
// all take the numbers from here, so that the two ends of the wire cannot
// drift apart.
#pragma once

// X(identifier, NAME, name): _NAME is the constant, name the method and the
// command's name in the controller's tools.
#define RBLIB3_COMMANDS(X)                                                                                   \
    X(1, NOP, nop)                                                                                           \
    X(2, SVCTRL, svctrl)                                                                                     \
    X(3, PLSMOVE, plsmove)                                                                                   \
    X(4, MTRMOVE, mtrmove)                                                                                   \
    X(5, JNTMOVE, jntmove)                                                                                   \
    X(6, PTPMOVE, ptpmove)                                                                                   \
    X(7, CPMOVE, cpmove)                                                                                     \
    X(8, SETTOOL, settool)                                                                                   \
    X(9, CHANGETOOL, changetool)                                                                             \
    X(10, ASYNCM, asyncm)                                                                                    \
    X(11, PASSM, passm)                                                                                      \
    X(12, OVERLAP, overlap)                                                                                  \
    X(13, MARK, mark)                                                                                        \
    X(14, JMARK, jmark)                                                                                      \
    X(15, IOCTRL, ioctrl)                                                                                    \
    X(16, ZONE, zone)                                                                                        \
    X(17, J2R, j2r)                                                                                          \
    X(18, R2J, r2j)                                                                                          \
    X(19, SYSSTS, syssts)                                                                                    \
    X(20, TRMOVE, trmove)                                                                                    \
    X(21, ABORTM, abortm)                                                                                    \
    X(22, JOINM, joinm)                                                                                      \
    X(23, SLSPEED, slspeed)                                                                                  \
    X(24, ACQ_PERMISSION, acq_permission)                                                                    \
    X(25, REL_PERMISSION, rel_permission)                                                                    \
    X(26, SET_MDO, set_mdo)                                                                                  \
    X(27, ENABLE_MDO, enable_mdo)                                                                            \
    X(28, DISABLE_MDO, disable_mdo)                                                                          \
    X(29, PMARK, pmark)                                                                                      \
    X(30, VERSION, version)                                                                                  \
    X(31, ENCRST, encrst)                                                                                    \
    X(32, SAVEPARAMS, saveparams)                                                                            \
    X(33, CALCPLSOFFSET, calcplsoffset)                                                                      \
    X(34, SET_LOG_LEVEL, set_log_level)                                                                      \
    X(35, FSCTRL, fsctrl)                                                                                    \
    X(36, PTPPLAN, ptpplan)                                                                                  \
    X(37, CPPLAN, cpplan)                                                                                    \
    X(38, PTPPLAN_W_SP, ptpplan_w_sp)                                                                        \
    X(39, CPPLAN_W_SP, cpplan_w_sp)                                                                          \
    X(40, SYSCTRL, sysctrl)                                                                                  \
    X(41, OPTCPMOVE, optcpmove)                                                                              \
    X(42, OPTCPPLAN, optcpplan)                                                                              \
    X(43, PTPMOVE_MT, ptpmove_mt)                                                                            \
    X(44, MARK_MT, mark_mt)                                                                                  \
    X(45, J2R_MT, j2r_mt)                                                                                    \
    X(46, R2J_MT, r2j_mt)                                                                                    \
    X(47, PTPPLAN_MT, ptpplan_mt)                                                                            \
    X(48, PTPPLAN_W_SP_MT, ptpplan_w_sp_mt)                                                                  \
    X(49, JNTRMOVE, jntrmove)                                                                                \
    X(50, JNTRMOVE_WO_CHK, jntrmove_wo_chk)                                                                  \
    X(51, CPRMOVE, cprmove)                                                                                  \
    X(52, CPRPLAN, cprplan)                                                                                  \
    X(53, CPRPLAN_W_SP, cprplan_w_sp)                                                                        \
    X(54, SUSPENDM, suspendm)                                                                                \
    X(55, RESUMEM, resumem)                                                                                  \
    X(56, GETMT, getmt)                                                                                      \
    X(57, RELBRK, relbrk)                                                                                    \
    X(58, CLPBRK, clpbrk)                                                                                    \
    X(59, ARCMOVE, arcmove)                                                                                  \
    X(60, CIRMOVE, cirmove)                                                                                  \
    X(61, MMARK, mmark)

namespace rblib3 {

// Holds the command numbers as compile-time constants and no data of its own, so no object of this
// type is needed to use them. Each row of the list becomes one constant, with an underscore put
// before the upper-case name: the row (5, JNTMOVE, jntmove) gives _JNTMOVE with the value 5. The
// command table in link/rblib3.cpp reaches the same constants through Robot, as in
// Robot::_JNTMOVE, so renaming a row here also changes the names that table must use.
struct CommandIds {
// Takes all three columns because the list passes three to whatever macro it is given, though the
// lower-case name goes unused here. The ## operator joins the underscore to NAME before NAME could
// be replaced by another macro of the same spelling. The semicolon belongs to the macro because
// the rows stand in the list without separators.
#define RBLIB3_COMMAND_ID(id, NAME, name) static constexpr int _##NAME = id;
    // Expands to one declaration per row, in list order. The helper macro is undefined straight
    // afterwards, so it does not reach files that include this header, while RBLIB3_COMMANDS
    // itself stays defined for commandName() below.
    RBLIB3_COMMANDS(RBLIB3_COMMAND_ID)
#undef RBLIB3_COMMAND_ID
    static constexpr int kFirst = _NOP;
    // Both bounds name a row and are not worked out from the list, so a command appended after
    // MMARK leaves kLast at 61 until this line is changed too. The numbers between the bounds have
    // to run without a gap: findCommand(int) in link/rblib3.cpp takes the row at position id - 1,
    // and a skipped number would shift the later commands by one.
    static constexpr int kLast = _MMARK;
};

// The name of command `id` ("nop" for 1), nullptr outside the set.
constexpr const char *commandName(int id) {
    // The switch doubles as a check on the list: two rows with the same number would give two
    // equal case labels, which the compiler rejects. A gap in the numbers is not caught this way
    // and simply yields nullptr for the number left out.
    switch (id) {
// Here the upper-case column goes unused and # turns the lower-case one into a string literal, so
// the row (7, CPMOVE, cpmove) becomes a case that returns "cpmove". A literal lives as long as the
// program, so callers may keep the pointer and must not free it.
#define RBLIB3_COMMAND_NAME(id, NAME, name)                                                                  \
    case id: return #name;
        // The expansion supplies the case labels, so the switch follows the list by itself when a
        // row is added.
        RBLIB3_COMMANDS(RBLIB3_COMMAND_NAME)
#undef RBLIB3_COMMAND_NAME
    }
    // Reached for 0, for negative numbers and for 62 upwards. Callers that build a string from the
    // result have to test for null first; row() in link/rblib3.cpp stores it untested, which holds
    // as long as it is given only the constants above.
    return nullptr;
}

} // namespace rblib3
