// Running a program on a new pseudo-terminal, and the pieces it is built
// from. The routines report like the system calls they wrap: -1 with errno,
// and perror texts for the steps of the set-up.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <cstddef>
#include <string>
#include <vector>

struct winsize;

namespace lumivex {

// Runs argv (argv[0] first; the program is found by execvp) on a new
// pseudo-terminal that becomes its controlling terminal and standard
// streams. Returns the master descriptor, or -1 when the pair or the child
// could not be made. The child is registered under path; the caller closes
// the master and collects the child with WaitForChild.
int RunOnPty(const char* path, const std::vector<std::string>& argv, pid_t* pid_out);

// Allocates the pair and forks: the child's pid in the parent (which keeps
// the master), 0 in the child (whose controlling terminal and standard
// streams are the slave), -1 on failure. A child whose terminal cannot be
// set up ends with status 1.
pid_t ForkOnPty(int* master, char* name, size_t size, const termios* settings,
                const winsize* window);

// Allocates the pair and names the slave (size at least 64).
int pty_open(int* master, int* slave, char* name, size_t size, const termios* settings,
             const winsize* window);

// Makes the slave the controlling terminal of the calling process in a new
// session, hanging up whatever else had it open; *slave is replaced by a
// fresh descriptor. -1 when the terminal cannot be made controlling or
// cannot be reopened.
int pty_make_controlling_tty(int* slave, const char* name);

// TIOCSWINSZ; any negative value gives EINVAL.
int SetPtyWindowSize(int fd, int rows, int columns, int x_pixels, int y_pixels);

// Gives the slave to the user: group tty (else the user's own group), mode
// 0620, so that no one else can read or write the terminal.
int SetPtySlaveOwner(const char* name, uid_t uid);
// Gives the slave back to root: root:root, mode 0600.
int ResetPtySlave(const char* name);

// The tty group's id, and a user's primary group id, from the group and user
// databases (NSS); -1 when there is none.
int ReadTtyGroupId();
int ReadUserGroupId(uid_t uid);

// strlcpy: copies at most size - 1 characters and a NUL (nothing for size 0)
// and returns the source's length, so a result of size or more means cut.
size_t CopyStringBounded(char* destination, const char* source, size_t size);

}  // namespace lumivex
