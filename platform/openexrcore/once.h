/*
** Work done once for the whole process, on whichever thread needs it first,
** before any thread goes on: the others wait for it to be done.
*/

#ifndef HELIO_OPENEXRCORE_ONCE_H
#define HELIO_OPENEXRCORE_ONCE_H

#include <stdatomic.h>

/* state starts as 0; 1 while work runs, 2 once it has run. */
static inline void
run_once (atomic_int* state, void (*work) (void))
{
    int expected = 0;
    if (atomic_load_explicit (state, memory_order_acquire) == 2) return;
    if (atomic_compare_exchange_strong (state, &expected, 1))
    {
        work ();
        atomic_store_explicit (state, 2, memory_order_release);
    }
    else
    {
        while (atomic_load_explicit (state, memory_order_acquire) != 2)
            ;
    }
}

#endif
