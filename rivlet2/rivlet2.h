/*
 * The USB port library rivlet2 (rivlet2.so in the program folder). A caller names a
 * printer by its print queue or by the queue's port; the library finds the USB
 * device, keeps other processes off the port with a named mutex while it works, and
 * moves bytes in packets of 64 or 512 bytes with time-outs.
 *
 * Every function returns RIVLET2_OK (1) for success and RIVLET2_FAILED (0) for
 * failure; byte counts come back
 * through `written` / `read`. Time-outs are milliseconds. The state (registered
 * queue, lock, handles, read buffers) is process-wide: one port, one thread at a
 * time. Bind the functions by name; the typedefs give their types.
 */
#ifndef RIVLET2_RIVLET2_H
#define RIVLET2_RIVLET2_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The two results of every function. */
enum { RIVLET2_FAILED = 0, RIVLET2_OK = 1 };

#if defined(RIVLET2_BUILDING)
#define RIVLET2_API __attribute__((visibility("default")))
#else
#define RIVLET2_API
#endif

/* Writes count bytes in 64-byte packets to the port of queue (or, with a null
 * queue, to port). While the port is locked the kept handles are used. */
RIVLET2_API int QMWriteFile(const char* queue, const char* port, const unsigned char* data, uint32_t count,
                            uint32_t* written, uint32_t timeoutMs);
/* Reads count bytes through the 64-byte read buffer. */
RIVLET2_API int QMReadFile(const char* queue, const char* port, unsigned char* buffer, uint32_t count, uint32_t* read,
                           uint32_t timeoutMs);
/* Registers queue for the Ez forms; serial (at least 10 bytes) gets nine
 * characters of the port name, or "000000000". */
RIVLET2_API int QMFileInit(const char* queue, char* serial);
RIVLET2_API int QMWriteFileEz(const unsigned char* data, uint32_t count, uint32_t* written, uint32_t timeoutMs);
RIVLET2_API int QMReadFileEz(unsigned char* buffer, uint32_t count, uint32_t* read, uint32_t timeoutMs);
/* Forgets what the read buffers hold. Always RIVLET2_OK. */
RIVLET2_API int QMResetPort(void);
/* Takes the port for a series of transfers, waiting in 500 ms steps up to
 * timeoutMs. Fails while a port is already locked. */
RIVLET2_API int QMLockPort(const char* queue, const char* port, uint32_t timeoutMs);
/* Releases what QMLockPort took. Always RIVLET2_OK. */
RIVLET2_API int QMUnlockPort(void);
/* packetSize 512: 512-byte packets and read buffer; any other value: the 64-byte
 * forms above. */
RIVLET2_API int QMWriteFileWithPacketSize(const char* queue, const char* port, const unsigned char* data,
                                          uint32_t count, uint32_t* written, uint32_t timeoutMs, uint32_t packetSize);
RIVLET2_API int QMReadFileWithPacketSize(const char* queue, const char* port, unsigned char* buffer, uint32_t count,
                                         uint32_t* read, uint32_t timeoutMs, uint32_t packetSize);
RIVLET2_API int QMWriteFileWithPacketSizeEz(const unsigned char* data, uint32_t count, uint32_t* written,
                                            uint32_t timeoutMs, uint32_t packetSize);
RIVLET2_API int QMReadFileWithPacketSizeEz(unsigned char* buffer, uint32_t count, uint32_t* read, uint32_t timeoutMs,
                                           uint32_t packetSize);

/* After a call that failed: RIVLET2_OK when that call met a device that is not
 * there or went away (unplugged, switched off, a node without its driver). endpoint
 * (size bytes) gets what the device path leads to, cut to fit and terminated;
 * *error the system's error (errno). RIVLET2_FAILED when the call met none. */
RIVLET2_API int QMGetLastDeviceError(char* endpoint, uint32_t size, int* error);

typedef int (*PFN_QMWriteFile)(const char*, const char*, const unsigned char*, uint32_t, uint32_t*, uint32_t);
typedef int (*PFN_QMReadFile)(const char*, const char*, unsigned char*, uint32_t, uint32_t*, uint32_t);
typedef int (*PFN_QMFileInit)(const char*, char*);
typedef int (*PFN_QMWriteFileEz)(const unsigned char*, uint32_t, uint32_t*, uint32_t);
typedef int (*PFN_QMReadFileEz)(unsigned char*, uint32_t, uint32_t*, uint32_t);
typedef int (*PFN_QMResetPort)(void);
typedef int (*PFN_QMLockPort)(const char*, const char*, uint32_t);
typedef int (*PFN_QMUnlockPort)(void);
typedef int (*PFN_QMWriteFileWithPacketSize)(const char*, const char*, const unsigned char*, uint32_t, uint32_t*,
                                             uint32_t, uint32_t);
typedef int (*PFN_QMReadFileWithPacketSize)(const char*, const char*, unsigned char*, uint32_t, uint32_t*, uint32_t,
                                            uint32_t);
typedef int (*PFN_QMWriteFileWithPacketSizeEz)(const unsigned char*, uint32_t, uint32_t*, uint32_t, uint32_t);
typedef int (*PFN_QMReadFileWithPacketSizeEz)(unsigned char*, uint32_t, uint32_t*, uint32_t, uint32_t);
typedef int (*PFN_QMGetLastDeviceError)(char*, uint32_t, int*);

#ifdef __cplusplus
}
#endif

#endif /* RIVLET2_RIVLET2_H */
