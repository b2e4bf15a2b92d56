// How long a test waits for something that a working service or library does
// at once. The bound is there to stop a broken one, never to time a working
// one: it is wide enough for a sanitizer build on a busy two-core machine,
// and a working run never comes near it, so widening it costs no run time.
#ifndef GENEROUS_WAIT_H
#define GENEROUS_WAIT_H

namespace testbounds {

constexpr int kGenerousWaitMs = 30000;

}  // namespace testbounds

#endif
