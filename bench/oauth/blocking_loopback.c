/*
 * Serves one connection at a time: it reads until the request's head is complete, sends a fixed
 * head and page, and closes. The head is formatted once before the loop, so no work is repeated
 * per request. The feature macro must stand before the includes, since accept4 and memmem are GNU
 * extensions.
 */
#define _GNU_SOURCE
/* The baseline beside the sign-in listener: the plainest loopback HTTP server, blocking in accept and in each read,
   answering every request with the same head and page the listener sends. It prints its port, then serves until
   killed. */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

static const char page[] =
    "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>Norvane</title>"
    "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">"
    "<script>history.replaceState(null,\"\",\"/callback\")</script></head>"
    "<body style=\"font-family:system-ui,sans-serif;display:grid;place-items:center;min-height:100vh;margin:0\">"
    "<p>You're signed in. You can close this tab and go back to Norvane.</p></body></html>";

int main(void) {
  int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  struct sockaddr_in address = {0};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  /* The port was left at 0, so the kernel picks a free one; getsockname writes it back into
     address for printing. */
  if (bind(listener, (struct sockaddr*)&address, sizeof address) != 0 || listen(listener, 16) != 0 ||
      getsockname(listener, (struct sockaddr*)&address, &length) != 0) {
    perror("listen");
    return 1;
  }
  printf("%u\n", ntohs(address.sin_port));
  /* Output to a pipe is buffered and the loop never ends, so without this a waiting parent would
     not see the port. */
  fflush(stdout);
  char head[256];
  int head_length = snprintf(head, sizeof head,
                             "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: %zu\r\n"
                             "Cache-Control: no-store\r\nReferrer-Policy: no-referrer\r\nConnection: close\r\n\r\n",
                             sizeof page - 1);
  for (;;) {
    int connection = accept4(listener, NULL, NULL, SOCK_CLOEXEC);
    if (connection < 0) continue;
    char request[8192];
    size_t got = 0;
    /* Stops at the blank line, a full buffer, a closed peer or an error. */
    while (got < sizeof request) {
      ssize_t n = recv(connection, request + got, sizeof request - got, 0);
      if (n <= 0) break;
      got += (size_t)n;
      /* Searches all bytes so far, so an end mark split across two reads is still found. */
      if (memmem(request, got, "\r\n\r\n", 4)) break;
    }
    /* MSG_NOSIGNAL keeps a client that has already gone from killing the server with SIGPIPE. */
    send(connection, head, (size_t)head_length, MSG_NOSIGNAL);
    send(connection, page, sizeof page - 1, MSG_NOSIGNAL);
    close(connection);
  }
}
