// How long tests wait, named for what they wait for. Generous: the machines
// that run them may be slow and busy; a test that passes never waits this long.
#pragma once

namespace TestTimeout {
// A local page to load in a window of this process.
inline constexpr int kPageMs = 20000;
// A started program to show its first page (an engine starts first).
inline constexpr int kProgramStartMs = 60000;
// A program to end once asked to.
inline constexpr int kProgramExitMs = 30000;
} // namespace TestTimeout
