#pragma once
// Keeps a test that reads a named pipe from hanging: after two seconds it
// opens the pipe for writing and leaves, again and again, so a reader that
// waits on it gets its end and the test fails instead of waiting for good.
// Stops when the object goes.

#include <QFile>
#include <QString>

#include <atomic>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace nvtest {

class PipeWatchdog {
public:
    explicit PipeWatchdog(const QString& pipe)
        : m_thread([this, name = QFile::encodeName(pipe)] {
              for (int i = 0; !m_done; ++i) {
                  std::this_thread::sleep_for(std::chrono::milliseconds(50));
                  if (i < 40)
                      continue;
                  const int fd = ::open(name.constData(), O_WRONLY | O_NONBLOCK);
                  if (fd >= 0)
                      ::close(fd);
              }
          })
    {
    }
    ~PipeWatchdog()
    {
        m_done = true;
        m_thread.join();
    }
    PipeWatchdog(const PipeWatchdog&) = delete;
    PipeWatchdog& operator=(const PipeWatchdog&) = delete;

private:
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};

} // namespace nvtest
