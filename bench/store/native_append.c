/* Native baseline for the store benchmark: the document store's append transaction (BEGIN IMMEDIATE, one INSERT of a
 * 1 KiB update, COMMIT) on the system SQLite, with the same journal and synchronous settings as the browser store.
 * Usage: store_native_append <database path> <count> <bytes>. Prints one JSON line of per-transaction latencies. */
#include <sqlite3.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static double now_ms(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

static void check(int rc, sqlite3 *db, const char *what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
    exit(1);
  }
}

int main(int argc, char **argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: %s <database> <count> <bytes>\n", argv[0]);
    return 2;
  }
  int count = atoi(argv[2]);
  int bytes = atoi(argv[3]);
  sqlite3 *db;
  check(sqlite3_open(argv[1], &db), db, "open");
  check(sqlite3_exec(db, "PRAGMA journal_mode = DELETE; PRAGMA synchronous = NORMAL;", 0, 0, 0), db, "pragma");
  check(sqlite3_exec(db,
                     "CREATE TABLE IF NOT EXISTS doc_update (name TEXT NOT NULL, seq INTEGER NOT NULL, data BLOB NOT "
                     "NULL, created_at INTEGER NOT NULL, PRIMARY KEY (name, seq))",
                     0, 0, 0),
        db, "create");
  sqlite3_stmt *insert;
  check(sqlite3_prepare_v2(db, "INSERT INTO doc_update (name, seq, data, created_at) VALUES (?, ?, ?, ?)", -1, &insert, 0),
        db, "prepare");
  unsigned char *data = malloc(bytes);
  for (int i = 0; i < bytes; i++) data[i] = (unsigned char)(i * 31);
  printf("{\"times\":[");
  double total_start = now_ms();
  for (int i = 0; i < count; i++) {
    double start = now_ms();
    check(sqlite3_exec(db, "BEGIN IMMEDIATE", 0, 0, 0), db, "begin");
    sqlite3_bind_text(insert, 1, "bench", -1, SQLITE_STATIC);
    sqlite3_bind_int(insert, 2, i + 1);
    sqlite3_bind_blob(insert, 3, data, bytes, SQLITE_STATIC);
    sqlite3_bind_int64(insert, 4, (sqlite3_int64)start);
    check(sqlite3_step(insert), db, "insert");
    sqlite3_reset(insert);
    check(sqlite3_exec(db, "COMMIT", 0, 0, 0), db, "commit");
    printf(i ? ",%.4f" : "%.4f", now_ms() - start);
  }
  printf("],\"totalMs\":%.3f,\"sqlite\":\"%s\"}\n", now_ms() - total_start, sqlite3_libversion());
  sqlite3_finalize(insert);
  sqlite3_close(db);
  free(data);
  return 0;
}
