#pragma once

// The memory allocator's settings for a program that idles for hours between
// short bursts of work.
namespace pennik::Allocator {

// Once, at start, before any thread. The allocator's threshold for giving a
// large block its own mapping rises after each such block is freed, so window
// images freed later stay resident in the heap or a worker thread's arena; and
// every worker thread would get an arena of its own. A fixed threshold returns
// each capture to the system when it goes, and a few arenas are plenty for
// jobs that mostly wait on the window server.
void tuneForIdle();

// Gives the free pages of every arena back to the system.
void releaseFree();

}  // namespace pennik::Allocator
