/* The C core library guards its chunk table with a lock when threads are
   enabled: chunks of one file are decoded on several threads at once. */
#ifndef INCLUDED_ILMTHREAD_CONFIG_H
#define INCLUDED_ILMTHREAD_CONFIG_H 1

#define ILMTHREAD_THREADING_ENABLED 1
#define ILMTHREAD_HAVE_POSIX_SEMAPHORES 0

#endif
