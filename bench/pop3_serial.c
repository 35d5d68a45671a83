/* The anchor of the window benchmark: the least a serial POP3 client can do. It logs on, asks
 * STAT, then sends TOP n 2 for every message, one command at a time, reading each reply to its
 * final "." line and doing nothing with it, and quits. Whatever a mail checker adds per message
 * is measured against this.
 *
 * Over TLS it uses OpenSSL as a careful client does: the server's certificate is verified
 * against the trusted authorities (SSL_CERT_FILE names a private one) and against the host
 * name; "tls" begins TLS at once (port 995's way), "starttls" after the greeting with STLS.
 *
 * Usage: pop3_serial <port> <user> <password> [plain|tls|starttls] [host]
 *   (host defaults to localhost, on 127.0.0.1; prints the number of messages) */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

static char buffer[1 << 20];
static size_t filled;
static int fd = -1;
static SSL* tls; /* NULL while the connection is plain */

static void fail(const char* what) {
    fprintf(stderr, "pop3_serial: %s\n", what);
    ERR_print_errors_fp(stderr);
    exit(1);
}

static void send_line(const char* line) {
    int length = (int)strlen(line);
    int sent = tls ? SSL_write(tls, line, length) : (int)write(fd, line, (size_t)length);
    if (sent != length)
        fail("write failed");
}

static ssize_t receive(char* into, size_t room) {
    if (!tls)
        return read(fd, into, room);
    int got = SSL_read(tls, into, room > 1 << 30 ? 1 << 30 : (int)room);
    return got > 0 ? got : -1;
}

/* Reads until `end` ends what was read; returns the length of the reply, which is then dropped
 * from the front of the buffer by the caller. */
static size_t read_until(const char* end) {
    size_t end_length = strlen(end);
    size_t searched = 0;
    for (;;) {
        while (searched + end_length <= filled) {
            if (memcmp(buffer + searched, end, end_length) == 0)
                return searched + end_length;
            ++searched;
        }
        if (filled == sizeof buffer)
            fail("reply too long");
        ssize_t got = receive(buffer + filled, sizeof buffer - filled);
        if (got <= 0)
            fail("connection closed");
        filled += (size_t)got;
    }
}

static void drop(size_t length) {
    memmove(buffer, buffer + length, filled - length);
    filled -= length;
}

static void expect_ok(void) {
    size_t length = read_until("\r\n");
    if (strncmp(buffer, "+OK", 3) != 0)
        fail("refused");
    drop(length);
}

static void begin_tls(const char* host) {
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    if (!context || SSL_CTX_set_default_verify_paths(context) != 1)
        fail("no TLS context");
    SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, NULL);
    tls = SSL_new(context);
    if (!tls || SSL_set_fd(tls, fd) != 1 || SSL_set_tlsext_host_name(tls, host) != 1 ||
        SSL_set1_host(tls, host) != 1)
        fail("no TLS connection");
    if (SSL_connect(tls) != 1)
        fail("TLS handshake failed");
}

int main(int argc, char** argv) {
    if (argc < 4 || argc > 6)
        fail("usage: pop3_serial <port> <user> <password> [plain|tls|starttls] [host]");
    const char* mode = argc > 4 ? argv[4] : "plain";
    const char* host = argc > 5 ? argv[5] : "localhost";
    fd = socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in address = {0};
    address.sin_family = AF_INET;
    address.sin_port = htons((unsigned short)atoi(argv[1]));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, (struct sockaddr*)&address, sizeof address) != 0)
        fail("cannot connect");
    int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    if (strcmp(mode, "tls") == 0)
        begin_tls(host);
    char line[512];
    expect_ok();
    if (strcmp(mode, "starttls") == 0) {
        send_line("STLS\r\n");
        expect_ok();
        begin_tls(host);
    }
    snprintf(line, sizeof line, "USER %s\r\n", argv[2]);
    send_line(line);
    expect_ok();
    snprintf(line, sizeof line, "PASS %s\r\n", argv[3]);
    send_line(line);
    expect_ok();
    send_line("STAT\r\n");
    size_t length = read_until("\r\n");
    int count = 0;
    if (sscanf(buffer, "+OK %d", &count) != 1)
        fail("unreadable STAT");
    drop(length);
    for (int n = 1; n <= count; ++n) {
        snprintf(line, sizeof line, "TOP %d 2\r\n", n);
        send_line(line);
        /* The status line, then the message to the line that holds "." alone. */
        size_t status = read_until("\r\n");
        if (strncmp(buffer, "+OK", 3) != 0)
            fail("TOP refused");
        drop(status - 2); /* keep the CR LF that ends the status line */
        drop(read_until("\r\n.\r\n"));
    }
    send_line("QUIT\r\n");
    expect_ok();
    if (tls)
        SSL_shutdown(tls);
    close(fd);
    printf("%d\n", count);
    return 0;
}
