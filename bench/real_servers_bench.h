// jbgremote's rows against Debian's nginx and vsftpd, as serve_real.sh
// starts them, and over a slow link of our own (slow_link.py) in front of
// nginx: requests, body bytes, connections and TLS handshakes from nginx's
// log and vsftpd's transfer log beside the least; times beside a floor
// measured in the same run.
#ifndef BENCH_REAL_SERVERS_BENCH_H
#define BENCH_REAL_SERVERS_BENCH_H

// Prints the rows; the exit status: 1 when a row of requests, bytes or
// connections misses the least or a read gives wrong bytes, else 0. Times
// say whether they meet their goal and never decide the status.
int RealServersBench();

#endif
