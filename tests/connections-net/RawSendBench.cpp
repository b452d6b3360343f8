// Sends one file through the raw TCP port to <address>:9100 and reports the
// rate and the peak memory. Used by bench/raw-send.sh; not a test.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "connections/CPort_Lan9100.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s ADDRESS FILE\n", argv[0]);
        return 2;
    }
    const int fd = open(argv[2], O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0 || st.st_size <= 0 || st.st_size > 0xFFFFFFFFLL) {
        std::fprintf(stderr, "cannot use %s\n", argv[2]);
        return 2;
    }
    const auto size = static_cast<uint32_t>(st.st_size);
    // The one copy of the data: the port sends straight from it.
    std::unique_ptr<char[]> data(new char[size]);
    for (uint64_t done = 0; done < size;) {
        const ssize_t n = read(fd, data.get() + done, size - done);
        if (n <= 0) {
            std::fprintf(stderr, "cannot read %s\n", argv[2]);
            return 2;
        }
        done += static_cast<uint64_t>(n);
    }
    close(fd);

    CPort_Lan9100 port(argv[1]);
    if (!port.Open(0)) {
        std::fprintf(stderr, "cannot connect to %s:9100\n", argv[1]);
        return 1;
    }
    port.SetTimeout(3600u * 1000u);
    uint32_t written = 0;
    const auto start = std::chrono::steady_clock::now();
    const int32_t result = port.Write(data.get(), size, &written);
    port.Close();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::fprintf(stderr, "\nresult %d, %u bytes in %.3f s, %.1f MB/s, peak RSS %ld KiB\n",
                 static_cast<int>(result), written, seconds, written / seconds / 1e6,
                 usage.ru_maxrss);
    return result == -1 ? 0 : 1;
}
