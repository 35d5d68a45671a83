/* The least an IMAP client can do to list the unseen messages of an inbox: LOGIN, EXAMINE,
 * UID SEARCH UNSEEN UNDELETED, one UID FETCH of their headers, LOGOUT, each awaited in turn
 * over plain TCP. The anchor beside the program's IMAP check.
 * Usage: imap_serial <port> <user> <password>; prints the number of headers fetched. */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

static char buffer[1 << 24];
static size_t filled;

/* Reads until the tagged reply of `tag` has arrived whole; returns its start. */
static char* await(int fd, const char* tag) {
    char needle[32];
    snprintf(needle, sizeof needle, "\r\n%s ", tag);
    filled = 0;
    for (;;) {
        buffer[filled] = '\0';
        char* found = strstr(buffer, needle);
        if (found == NULL && strncmp(buffer, needle + 2, strlen(needle) - 2) == 0)
            found = buffer - 2;
        if (found != NULL && strstr(found + 2, "\r\n") != NULL)
            return buffer;
        ssize_t got = read(fd, buffer + filled, sizeof buffer - 1 - filled);
        if (got <= 0) {
            fprintf(stderr, "connection ended\n");
            exit(1);
        }
        filled += (size_t)got;
    }
}

static void command(int fd, const char* tag, const char* text) {
    static char line[(1 << 16) + 128];
    int length = snprintf(line, sizeof line, "%s %s\r\n", tag, text);
    if (write(fd, line, (size_t)length) != length)
        exit(1);
}

int main(int argc, char** argv) {
    if (argc < 4)
        return 2;
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in address = {0};
    address.sin_family = AF_INET;
    address.sin_port = htons((unsigned short)atoi(argv[1]));
    inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    if (connect(fd, (struct sockaddr*)&address, sizeof address) != 0)
        return 1;
    filled = 0;
    while (strstr(buffer, "\r\n") == NULL) {
        ssize_t got = read(fd, buffer + filled, sizeof buffer - 1 - filled);
        if (got <= 0)
            return 1;
        filled += (size_t)got;
        buffer[filled] = '\0';
    }
    char text[512];
    snprintf(text, sizeof text, "LOGIN \"%s\" \"%s\"", argv[2], argv[3]);
    command(fd, "a1", text);
    await(fd, "a1");
    command(fd, "a2", "EXAMINE INBOX");
    await(fd, "a2");
    command(fd, "a3", "UID SEARCH UNSEEN UNDELETED");
    char* reply = await(fd, "a3");
    static char set[1 << 16];
    size_t used = 0;
    char* search = strstr(reply, "* SEARCH");
    int count = 0;
    if (search != NULL) {
        char* end = strstr(search, "\r\n");
        *end = '\0';
        for (char* word = strtok(search + 8, " "); word != NULL; word = strtok(NULL, " ")) {
            used += (size_t)snprintf(set + used, sizeof set - used, "%s%s", used ? "," : "", word);
            ++count;
        }
    }
    if (count > 0) {
        static char fetch[(1 << 16) + 64];
        snprintf(fetch, sizeof fetch, "UID FETCH %s (UID BODY.PEEK[HEADER])", set);
        command(fd, "a4", fetch);
        await(fd, "a4");
    }
    command(fd, "a5", "LOGOUT");
    await(fd, "a5");
    close(fd);
    printf("%d\n", count);
    return 0;
}
