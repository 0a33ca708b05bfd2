#pragma once

namespace talvenor {

// A way to the window's thread from another thread or a signal handler, neither of which may
// touch the run: a pipe whose read end the window's thread watches, so a byte written into it
// comes there as a call where that thread next handles events (after the pass in hand, in the
// summary box, in its event loop).
struct CallPipe {
    int readEnd = -1;
    int writeEnd = -1;
};

// An unusable pipe (both ends -1) where none can be made.
CallPipe openCallPipe();

// Safe in a signal handler; leaves errno as it was.
void ring(const CallPipe& pipe, unsigned char what);

// On the window's thread once the application object exists, for as long as it lives: each
// byte written comes to onCall there.
void answerCalls(const CallPipe& pipe, void (*onCall)(unsigned char what));

} // namespace talvenor
