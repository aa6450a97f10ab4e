// The framework's one inlining hint, for the few calls on the path of every value whose placement the
// compiler gets wrong on its own: INDICORE_INLINING(always) inlines the function wherever it is called,
// INDICORE_INLINING(never) keeps it out of line (a cold branch kept off a hot frame). Every hint of the
// study libraries goes through it, so that they can be found, and dropped, in one place.
#pragma once

#define INDICORE_INLINING_always [[gnu::always_inline]]
#define INDICORE_INLINING_never [[gnu::noinline]]
#define INDICORE_INLINING(kind) INDICORE_INLINING_##kind
