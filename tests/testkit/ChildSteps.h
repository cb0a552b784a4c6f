#pragma once
// The child's side of the kill tests' step harness (TestKit.h: killAtSteps). A kill
// test's child calls countStepsAndDie() first thing; from then on each step of its work
// counts, in the order the work does them:
//  - each write, sync or truncation of a database or journal file and each deletion
//    of a journal (the commit of a transaction) through SQLite: a counting VFS is made
//    SQLite's default, so every connection the code under test opens counts;
//  - each step the code under test reports through qv::steps (WorkSteps.h: a block of
//    an archive, of a copy or of an unpacked file, a lock file made);
//  - each step the child reports itself (childStep).
// With QV_KILL_STEP=n in its environment the child kills itself with SIGKILL at step n,
// before that step's write, whatever the machine's speed; without it (or when n lies
// past the end) it runs to its end. With QV_KILL_AT=<what> it kills itself at the first
// step the code under test reports by that name (qv::steps::step(what)). A run that ends prints "steps <count>" on standard
// output at its exit, so that the test can draw its steps from a whole run.
namespace qvtest {

// The environment variable naming the step the child dies at.
inline constexpr char kKillStepVariable[] = "QV_KILL_STEP";
// The one naming the reported step the child dies at.
inline constexpr char kKillAtVariable[] = "QV_KILL_AT";

// writesPerStep: how many of SQLite's writes make one step, for a child whose database
// writes would otherwise outnumber its other steps by far (a backup: a thousand pages
// of its snapshot against a few blocks of its archive).
void countStepsAndDie(int writesPerStep = 1);

// A step of the child's own (one it does between calls of the code under test).
void childStep();

// The steps counted so far.
long stepsSoFar();

} // namespace qvtest
